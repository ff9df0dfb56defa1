#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace orvane {

// The game's data folder (AppFolder) and the fixed places in it.
//
// Fixed places and names from package files are matched against what exists
// without regard to letter case, one component at a time, so a folder copied
// from Windows (or living under Proton) works on a case-sensitive file system.
class GameFolder {
 public:
  explicit GameFolder(Path root);

  const Path& Root() const { return root_; }

  Path DlcFolder() const;           // \dlc\ .
  Path PendingFolder() const;       // \dlc\toinstall\ .
  Path InstalledFolder() const;     // \dlc\installed\ .
  Path WorkFolder() const;          // \dlc\temp\ .
  Path ToolsFolder() const;         // \dlc\tools\ .
  Path BackupFolder() const;        // \dlc\backup\ : game assets a package replaced.
  Path StateFolder() const;         // \dlc\.orvane\ : the tool's own state.
  Path AssetFolder() const;         // \asset\ .
  Path ConfigFolder() const;        // \config\ .
  Path LocalizationFolder() const;  // \localization\ .
  Path MainArchive() const;         // \config\coalesced.ini
  Path LanguageArchive(std::string_view code) const;  // \localization\coalesced.<code>
  Path TempDec() const;             // \dlc\temp.dec
  Path TempArc() const;             // \dlc\temp.arc

  // A trusted relative path of the program's own, such as "\dlc\temp.dec".
  Path Fixed(std::string_view relative) const;
  // An entry directly in the state folder named as the tool itself creates it ("journal",
  // a record file whose stored name it knows): joined without looking for the name in
  // another letter case, which would list the whole folder. Throws Error for a name
  // that is not one plain component.
  Path StateEntry(std::string_view name) const;

  // Throws Error naming the first of the tool's own folders (dlc and its package, work,
  // state, backup and tools folders) that is a link rather than a real folder; missing
  // ones pass. The game's own folders (asset, config, localization) may be links: they
  // are followed. Every file operation below dlc refuses a link too (GuardOwnFolder).
  void CheckOwnFolders() const;

 private:
  Path root_;
};

// Joins a name taken from a package file (or another outside source) to folder.
// Refuses (nullopt) an empty name, an absolute name, a drive letter ("C:x"),
// a UNC name, any ".." component and a NUL byte; on Windows also every name that
// IsPortableName refuses. "\" and "/" both separate.
// Each component matches an existing entry without regard to letter case;
// components that do not exist keep the letter case given. On Windows the file
// system does the matching: every component keeps the letter case given (StoredName
// spells an existing entry as it is).
std::optional<Path> SafeJoin(const Path& folder, std::string_view name);

// True when SafeJoin would accept name (it stays inside any folder it is joined to).
bool IsSafeName(std::string_view name);

// Like SafeJoin for names the program trusts; throws Error on a refused name.
Path JoinFixed(const Path& folder, std::string_view relative);
// JoinFixed of each of names, the folder listed at most once for those that are names
// directly in it.
std::vector<Path> JoinFixedNames(const Path& folder, const std::vector<std::string>& names);

// Makes \dlc\, \dlc\toinstall\ and \dlc\installed\ where they are missing, as a
// first start in a game folder needs them. Throws Error when one cannot be made.
void MakePackageFolders(const GameFolder& game);

// A name under the game folder written with "\" ("\dlc\tools\") as this system
// writes it for the person: unchanged on Windows, with "/" elsewhere.
std::string ShownName(std::string_view name);

}  // namespace orvane
