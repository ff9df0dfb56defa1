#include <initializer_list>
#include <optional>
#include <string>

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

}  // namespace orvane
