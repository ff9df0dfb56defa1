#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "patching/patching.h"
#include "platform/error.h"

namespace orvane {
namespace {

constexpr std::string_view kToolsFolder = "\\dlc\\tools\\";
constexpr std::string_view kDecompressor = kDecompressorName;
constexpr std::string_view kPatcher = kPatcherName;

// Names equal as the file system sees them: letter case ignored, "\" and "/" alike.
bool SameAssetName(std::string_view a, std::string_view b) {
  std::string x(a);
  std::string y(b);
  for (auto* s : {&x, &y}) {
    for (char& c : *s) {
      if (c == '/') c = '\\';
    }
  }
  return EqualsIgnoringCase(x, y);
}

// The name of path relative to folder, as a tool running in folder must be given it.
std::string NameIn(const Path& folder, const Path& path) {
  return PathToBytes(path.lexically_relative(folder));
}

std::string DurationText(std::chrono::seconds duration) {
  const auto count = [](long long n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  const long long seconds = duration.count();
  return seconds % 60 == 0 ? count(seconds / 60, "minute") : count(seconds, "second");
}

// Runs tool in the tools folder; false when it ended with an error status. A run
// stopped at the time limit fails the patch; the files it may have left half written
// (workFiles) go first.
bool RunTool(const GameFolder& game, Host& host, std::string_view tool,
             const ProcessArguments& arguments, std::string_view resultAsset,
             std::initializer_list<std::optional<Path>> workFiles, int* status) {
  const RunResult ran = ShellAndWait(game, host, kToolsFolder, tool, arguments, 0, status);
  if (ran != RunResult::Stopped) return ran != RunResult::Failed;
  for (const auto& file : workFiles) {
    if (file) RemoveFileIfPresent(*file);
  }
  throw Error(std::string(tool) + " did not finish within " + DurationText(host.toolTimeLimit) +
              " and was stopped; the asset " + std::string(resultAsset) + " was not patched." +
              (host.toolTimeLimitHint.empty() ? "" : "\r\n\r\n" + host.toolTimeLimitHint));
}

// The folders under the tools folder that a run may make for its work files (the
// decompressor's among them), noted before the run with whether anything stood there.
// Afterwards the ones it made go again when empty, deepest first; a folder below a
// link is left alone, so that nothing outside the tools folder is touched.
class WorkFolders {
 public:
  WorkFolders(const Path& tools, const std::vector<Path>& files) : tools_(tools) {
    for (const Path& file : files) {
      Path folder = tools;
      const Path relative = file.lexically_relative(tools);
      if (relative.empty() || *relative.begin() == "..") continue;
      for (auto it = relative.begin(); std::next(it) != relative.end(); ++it) {
        folder /= *it;
        if (std::find(made_.begin(), made_.end(), folder) != made_.end()) continue;
        if (!FolderExists(folder) && !FileExists(folder) && !IsLink(folder)) {
          made_.push_back(folder);
        }
      }
    }
    // Longer names lie deeper.
    std::sort(made_.begin(), made_.end(), [](const Path& a, const Path& b) {
      return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
  }

  void RemoveEmpty() const {
    for (const Path& folder : made_) {
      if (BelowALink(folder) || !FolderExists(folder)) continue;
      static_cast<void>(RemoveFolder(folder));
    }
  }

 private:
  bool BelowALink(const Path& folder) const {
    Path at = tools_;
    if (IsLink(at)) return true;
    for (const auto& part : folder.lexically_relative(tools_)) {
      at /= part;
      if (IsLink(at)) return true;
    }
    return false;
  }

  Path tools_;
  std::vector<Path> made_;
};

PatchResult PatchInToolsFolder(const GameFolder& game, Host& host, const Path& sourceFile,
                               std::string_view sourceAsset, std::string_view resultAsset,
                               int compressionFlag, const Path& output, int* toolStatus);

}  // namespace

std::vector<Path> PatchWorkFiles(const GameFolder& game, std::string_view sourceAsset,
                                 std::string_view resultAsset) {
  const Path tools = game.ToolsFolder();
  const std::string workName = SameAssetName(sourceAsset, resultAsset)
                                   ? std::string(sourceAsset) + ".old"
                                   : std::string(sourceAsset);
  std::vector<Path> files;
  for (const std::string& name : {std::string(sourceAsset), workName,
                                  std::string(resultAsset) + ".diff", std::string(resultAsset)}) {
    if (const auto path = SafeJoin(tools, name)) files.push_back(*path);
  }
  if (const auto work = SafeJoin(tools, workName)) {
    if (const auto unpacked = SafeJoin(tools, "unpacked\\" + NameIn(tools, *work))) {
      files.push_back(*unpacked);
    }
  }
  return files;
}

void PatchAsset(const GameFolder& game, Host& host, std::string_view sourceAsset,
                std::string_view resultAsset, int compressionFlag) {
  const auto source = SafeJoin(game.AssetFolder(), sourceAsset);
  const auto result = SafeJoin(game.AssetFolder(), resultAsset);
  if (!source || !result) return;
  static_cast<void>(
      PatchAssetTo(game, host, *source, sourceAsset, resultAsset, compressionFlag, *result));
}

PatchResult PatchAssetTo(const GameFolder& game, Host& host, const Path& sourceFile,
                         std::string_view sourceAsset, std::string_view resultAsset,
                         int compressionFlag, const Path& output, int* toolStatus) {
  const WorkFolders folders(game.ToolsFolder(), PatchWorkFiles(game, sourceAsset, resultAsset));
  PatchResult result;
  try {
    result = PatchInToolsFolder(game, host, sourceFile, sourceAsset, resultAsset,
                                compressionFlag, output, toolStatus);
  } catch (const Error&) {
    try {
      folders.RemoveEmpty();
    } catch (const Error&) {
      // The first failure is the one to report.
    }
    throw;
  }
  folders.RemoveEmpty();
  return result;
}

namespace {

PatchResult PatchInToolsFolder(const GameFolder& game, Host& host, const Path& sourceFile,
                               std::string_view sourceAsset, std::string_view resultAsset,
                               int compressionFlag, const Path& output, int* toolStatus) {
  const std::string diffName = std::string(resultAsset) + ".diff";
  // Distinct names for the tool's input and output when the asset is replaced.
  const std::string workName = SameAssetName(sourceAsset, resultAsset)
                                   ? std::string(sourceAsset) + ".old"
                                   : std::string(sourceAsset);
  const Path pending = game.PendingFolder();
  const Path tools = game.ToolsFolder();
  const Path assets = game.AssetFolder();

  // A name that would leave its folder skips the entry before anything is touched.
  const auto pendingDiff = SafeJoin(pending, diffName);
  const auto toolsSource = SafeJoin(tools, sourceAsset);
  if (!pendingDiff || !toolsSource || !SafeJoin(tools, workName) || !SafeJoin(tools, diffName) ||
      !SafeJoin(tools, resultAsset) || !SafeJoin(assets, resultAsset)) {
    return PatchResult::Skipped;
  }

  if (!FileExists(*pendingDiff)) return PatchResult::Skipped;
  RemoveFileIfPresent(*toolsSource);  // leftover of an earlier run
  if (!FileExists(sourceFile)) return PatchResult::Skipped;

  const Path toolsWork = *SafeJoin(tools, workName);
  MakeParentFolders(tools, toolsWork);
  CopyFileTo(sourceFile, toolsWork);
  const std::string workArgument = NameIn(tools, toolsWork);

  ProcessArguments unpack;
  unpack.Text(compressionFlag == 1 ? " -lzo " : " ").Name(workArgument);
  const bool unpackedWell = RunTool(game, host, kDecompressor, unpack, resultAsset,
                                   {toolsWork, SafeJoin(tools, "unpacked\\" + workArgument)},
                                   toolStatus);

  const auto unpacked = SafeJoin(tools, "unpacked\\" + workArgument);
  if (!unpackedWell) {  // whatever it left may be cut short
    if (unpacked) RemoveFileIfPresent(*unpacked);
    RemoveFileIfPresent(toolsWork);
    return PatchResult::DecompressorFailed;
  }
  if (!unpacked || !FileExists(*unpacked)) {
    RemoveFileIfPresent(toolsWork);
    return PatchResult::NoDecompressorOutput;
  }
  RemoveFileIfPresent(toolsWork);
  MoveFileTo(*unpacked, toolsWork);  // the working copy is now the unpacked asset

  const Path toolsDiff = *SafeJoin(tools, diffName);
  RemoveFileIfPresent(toolsDiff);
  MakeParentFolders(tools, toolsDiff);
  CopyFileTo(*pendingDiff, toolsDiff);  // the patch file stays in the pending folder

  const Path toolsResult = *SafeJoin(tools, resultAsset);
  ProcessArguments patch;
  patch.Name(workArgument)
      .Text(" ")
      .Name(NameIn(tools, toolsResult))
      .Text(" ")
      .Name(NameIn(tools, toolsDiff));
  const bool patchedWell =
      RunTool(game, host, kPatcher, patch, resultAsset, {toolsWork, toolsDiff, toolsResult},
              toolStatus);
  if (!patchedWell) {
    RemoveFileIfPresent(toolsResult);
    RemoveFileIfPresent(toolsWork);
    RemoveFileIfPresent(toolsDiff);
    return PatchResult::PatcherFailed;
  }

  if (!FileExists(toolsResult)) {
    RemoveFileIfPresent(toolsWork);
    RemoveFileIfPresent(toolsDiff);
    return PatchResult::NoPatcherOutput;
  }
  RemoveFileIfPresent(toolsWork);
  RemoveFileIfPresent(toolsDiff);

  // Renaming over the old asset replaces it in one step, so the game never
  // lacks it and a failed move leaves it as it was.
  MakeParentFolders(game.Root(), output);
  MoveFileTo(toolsResult, output);
  return PatchResult::Made;
}

}  // namespace

}  // namespace orvane
