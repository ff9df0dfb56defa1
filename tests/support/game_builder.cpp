/*
 * Sets up a game folder inside a temporary directory and reads the result back for comparison. The
 * constructor makes the empty folders, and the chained With... methods each write files and return
 * the builder; the folder goes away with the builder. Afterwards a test can compare snapshots of
 * the whole tree, or decode one container into its members, by base name. A last helper runs the
 * real bsdiff program to make patches.
 */
#include "support/game_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/process.h"

namespace orvane::test {

namespace fs = std::filesystem;

std::string FiveArchivePackage() {
  // For each language, line1 names a key that the sample members already have (Quit) and line2 one
  // that they lack (Char_Side). The names must keep matching SampleLanguageMembers.
  std::string package =
      "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"
      "line2=mk9game.ini|Player.New|K|V|0\r\nAddID=Char_Side\r\n";
  for (const char* code : kLanguageCodes) {
    const std::string c(code);
    package += "[" + c + "]\r\nline1=Menus." + c + "|MainMenu|Quit|Q " + c + "|1\r\n" +
               "line2=CharNames." + c + "|Names|Char_Side|Side|0\r\n";
  }
  return package;
}

std::vector<Member> SampleLanguageMembers(std::string_view code) {
  const std::string c(code);
  // The last line of each member has no CR LF, so the samples also cover text that ends without a
  // line end.
  return {
      {"CharNames." + c, "[Names]\r\nChar_Alpha=Alpha " + c + "\r\nChar_Beta=Beta " + c},
      {"Menus." + c, "[MainMenu]\r\nStart=Start " + c + "\r\nQuit=Quit " + c},
  };
}

GameBuilder::GameBuilder() {
  for (const char* folder :
       {"asset", "config", "localization", "dlc/toinstall", "dlc/installed", "dlc/tools"}) {
    fs::create_directories(Root() / folder);
  }
}

fs::path GameBuilder::LanguageArchive(std::string_view code) const {
  return Root() / "localization" / ("coalesced." + std::string(code));
}

GameBuilder& GameBuilder::WithSampleArchives() {
  WithMainArchive(SampleMembers());
  for (const char* code : kLanguageCodes) WithLanguageArchive(code, SampleLanguageMembers(code));
  return *this;
}

GameBuilder& GameBuilder::WithMainArchive(const std::vector<Member>& members,
                                          std::string_view header) {
  WriteContainerArchive(MainArchive(), header, members);
  return *this;
}

GameBuilder& GameBuilder::WithLanguageArchive(std::string_view code,
                                              const std::vector<Member>& members) {
  WriteContainerArchive(LanguageArchive(code), "LOCALIZED", members);
  return *this;
}

GameBuilder& GameBuilder::WithTools(const fs::path& decompressTool, const fs::path& bspatchTool) {
  // Existing copies are overwritten, so the call can be repeated. The owner's rights are added so
  // that the copies can be run and later replaced, whatever mode the sources had.
  for (const auto& [source, name] :
       {std::pair{decompressTool, "decompress.exe"}, std::pair{bspatchTool, "bspatch.exe"}}) {
    const fs::path target = Tools() / name;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
  }
  return *this;
}

GameBuilder& GameBuilder::WithAsset(std::string_view name, std::string_view bytes) {
  // The name must be relative: joining an absolute path would replace the folder instead of
  // extending it.
  WriteBytes(Assets() / fs::path(std::string(name)), bytes);
  return *this;
}

GameBuilder& GameBuilder::WithPendingFile(std::string_view name, std::string_view bytes) {
  WriteBytes(Pending() / fs::path(std::string(name)), bytes);
  return *this;
}

GameBuilder& GameBuilder::WithInstalledFile(std::string_view name, std::string_view bytes) {
  WriteBytes(Installed() / fs::path(std::string(name)), bytes);
  return *this;
}

GameBuilder& GameBuilder::WithPackage(std::string_view name, std::string_view text,
                                      std::string_view preview) {
  WithPendingFile(name, text);
  if (!preview.empty()) WithPendingFile(std::string(name) + ".jpg", preview);
  return *this;
}

// Two snapshots are equal when the same names exist with the same sizes and hashes; times and
// permissions are not compared.
FolderSnapshot SnapshotFolder(const fs::path& root) {
  FolderSnapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The generic form uses forward slashes on every platform, which the comparisons below and the
    // tests' expected names rely on.
    const std::string name = fs::relative(entry.path(), root).generic_string();
    // Skipping an entry does not stop the iterator from descending into it, so the prefix test is
    // needed for everything inside the state folder.
    if (name == "dlc/.orvane.lock" || name == "dlc/.orvane/" || name.starts_with("dlc/.orvane/") ||
        name == "dlc/.orvane" || name == "dlc/orvane.log") {
      continue;
    }
    if (entry.is_directory()) {
      // A folder maps to "", which no file can do, as a file's text has at least its size and the
      // colon.
      snapshot[name + "/"] = "";
      continue;
    }
    const std::string bytes = ReadBytes(entry.path());
    std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    // The multiplication wraps modulo 2^64, which is well defined for unsigned numbers.
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
    // The longest text is 20 digits, a colon, 16 hex digits and the final zero: 38 bytes.
    char text[48];
    std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(),
                  static_cast<unsigned long long>(hash));
    snapshot[name] = text;
  }
  return snapshot;
}

SplitArchive DecodeArchiveFile(const fs::path& containerPath) {
  return SplitPlainArchiveForTest(DecodeContainerForTest(ReadBytes(containerPath)));
}

std::vector<Member> MembersByBaseName(const SplitArchive& archive) {
  std::vector<Member> members;
  for (const auto& [name, data] : archive.entries) {
    const auto slash = name.find_last_of('\\');
    // "\BuildCachePC\Config\mk9game.ini" becomes "mk9game.ini"; a name without a backslash stays
    // whole. Entries that share a base name are all kept.
    members.emplace_back(slash == std::string::npos ? name : name.substr(slash + 1), data);
  }
  return members;
}

std::vector<Member> MembersOf(const fs::path& containerPath) {
  return MembersByBaseName(DecodeArchiveFile(containerPath));
}

// The comparison is exact, case included, and the first match wins. A missing member does not stop
// the test: the failure is recorded and the caller goes on with "".
std::string MemberOf(const fs::path& containerPath, std::string_view name) {
  for (const auto& [base, data] : MembersOf(containerPath)) {
    if (base == name) return data;
  }
  ADD_FAILURE() << "no member " << name << " in " << containerPath;
  return {};
}

std::string MakeBsdiffPatch(const fs::path& bsdiffTool, const fs::path& workFolder,
                            std::string_view oldBytes, std::string_view newBytes) {
  fs::create_directories(workFolder);
  WriteBytes(workFolder / "old", oldBytes);
  WriteBytes(workFolder / "new", newBytes);
  // A patch left from an earlier call must not be taken for this one's result. Removing a file
  // that does not exist is no error.
  fs::remove(workFolder / "patch");
  ProcessArguments arguments;
  arguments.Text("old new patch");
  // The tool runs inside workFolder, which is why the arguments are bare file names and why both
  // paths are made absolute first.
  Process bsdiff = Process::Start(fs::absolute(bsdiffTool), "bsdiff", arguments,
                                  fs::absolute(workFolder), ShowState::Hide);
  if (!bsdiff.Started()) throw std::runtime_error("cannot start " + bsdiffTool.string());
  WaitResult waited;
  // Waits in steps of 10 ms for as long as the tool runs, with no overall limit.
  while ((waited = bsdiff.Wait(std::chrono::milliseconds(10))) == WaitResult::TimedOut) {
  }
  // The patch is read only if the wait ended normally and the tool returned 0.
  if (waited != WaitResult::Ended || bsdiff.ExitStatus() != 0) {
    throw std::runtime_error("bsdiff failed");
  }
  return ReadBytes(workFolder / "patch");
}

}  // namespace orvane::test
