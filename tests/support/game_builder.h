#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/game_folder.h"
#include "base/host.h"
#include "support/archive_builder.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

// A complete game folder in a temporary directory for engine tests, and helpers that
// look at it afterwards. Everything is written with the test builders, independent
// of the code under test.
namespace orvane::test {

inline constexpr const char* kLanguageCodes[] = {"eng", "fra", "por", "spa"};

// The members of the sample localized archive of code (ascending name order).
std::vector<Member> SampleLanguageMembers(std::string_view code);

// A package that changes all five sample archives: two lines and an AddID for the main
// one, two lines for each localized one.
std::string FiveArchivePackage();

class GameBuilder {
 public:
  // The folders of a game: asset, config, localization, dlc with toinstall,
  // installed and tools. No archives yet.
  GameBuilder();

  const std::filesystem::path& Root() const { return temp_.path(); }
  GameFolder Game() const { return GameFolder(Root()); }
  std::filesystem::path Pending() const { return Root() / "dlc" / "toinstall"; }
  std::filesystem::path Installed() const { return Root() / "dlc" / "installed"; }
  std::filesystem::path Tools() const { return Root() / "dlc" / "tools"; }
  std::filesystem::path Assets() const { return Root() / "asset"; }
  std::filesystem::path MainArchive() const { return Root() / "config" / "coalesced.ini"; }
  std::filesystem::path LanguageArchive(std::string_view code) const;

  // The main archive from SampleHeader/SampleMembers and the four localized archives
  // from SampleLanguageMembers.
  GameBuilder& WithSampleArchives();
  GameBuilder& WithMainArchive(const std::vector<Member>& members,
                               std::string_view header = SampleHeader());
  GameBuilder& WithLanguageArchive(std::string_view code, const std::vector<Member>& members);

  // The decompressor stand-in as "decompress.exe" and bspatch as "bspatch.exe".
  GameBuilder& WithTools(const std::filesystem::path& decompressTool,
                         const std::filesystem::path& bspatchTool);

  // name relative to the folder; sub-folders are created.
  GameBuilder& WithAsset(std::string_view name, std::string_view bytes);
  GameBuilder& WithPendingFile(std::string_view name, std::string_view bytes);
  GameBuilder& WithInstalledFile(std::string_view name, std::string_view bytes);

  // A package file in the pending folder and, when preview is not empty, its
  // picture name + ".jpg".
  GameBuilder& WithPackage(std::string_view name, std::string_view text,
                           std::string_view preview = {});

 private:
  TempDir temp_;
};

// Every file and folder under root by relative generic name (folders end in "/"),
// mapped to the file's size and a 64-bit hash of its bytes. The program's own state
// (its lock file and "dlc/.orvane/") and its action log ("dlc/orvane.log") are left out.
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot SnapshotFolder(const std::filesystem::path& root);

// Decodes a container file and splits it: the leading block and (full name, data).
SplitArchive DecodeArchiveFile(const std::filesystem::path& containerPath);

// (base name, data) of every entry, in archive order.
std::vector<Member> MembersByBaseName(const SplitArchive& archive);

// The members of the container archive at containerPath, by base name.
std::vector<Member> MembersOf(const std::filesystem::path& containerPath);
// The bytes of the member name (a base name) of that archive; a test failure and ""
// when it has none.
std::string MemberOf(const std::filesystem::path& containerPath, std::string_view name);

// A real bsdiff patch from oldBytes to newBytes, made in workFolder.
std::string MakeBsdiffPatch(const std::filesystem::path& bsdiffTool,
                            const std::filesystem::path& workFolder, std::string_view oldBytes,
                            std::string_view newBytes);

}  // namespace orvane::test
