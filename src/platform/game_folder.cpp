/*
 * Turns relative names written with "\" or "/" into paths below a folder. A name is first split
 * and vetted as text; its parts are then resolved one level at a time, outside Windows against the
 * entries on disk. SafeJoin hands a refused name back as nullopt, while JoinFixed and StateEntry
 * throw. GameFolder stores just its root and works out its fixed places anew at each call, so the
 * answer follows what the disk holds at that moment.
 */
#include "platform/game_folder.h"

#include <system_error>
#include <vector>

#include "base/text.h"
#include "platform/error.h"
#include "platform/portable_name.h"

namespace orvane {
namespace {


// The components of a relative name, or nullopt when the name may leave its folder.
std::optional<std::vector<std::string>> SplitRelative(std::string_view name) {
  if (name.empty() || IsNameSeparator(name.front())) return std::nullopt;  // rooted or UNC
#if defined(_WIN32)
  if (!IsPortableName(name)) return std::nullopt;  // a device, or a name the system alters
#endif
  std::vector<std::string> parts;
  std::string current;
  // Ends the component gathered so far. Empty and "." components vanish, so "a//b/./c" gives a, b,
  // c; false refuses the whole name.
  auto flush = [&]() -> bool {
    if (current.empty() || current == ".") {
      current.clear();
      return true;
    }
    // Refused even where it would cancel out, as in "a/../b".
    if (current == "..") return false;
    // A drive letter ("C:x") or an alternate stream: never a plain name in the folder.
    if (current.find(':') != std::string::npos) return false;
    parts.push_back(current);
    current.clear();
    return true;
  };
  for (char c : name) {
    if (c == '\0') return std::nullopt;
    if (IsNameSeparator(c)) {
      if (!flush()) return std::nullopt;
    } else {
      current.push_back(c);
    }
  }
  // The last component has no separator after it, so it is ended here; after a trailing separator
  // current is empty and nothing is added.
  if (!flush()) return std::nullopt;
  // A name such as "./" leaves no parts. Refusing it means an accepted name has at least one
  // component and does not stand for the folder itself.
  if (parts.empty()) return std::nullopt;
  return parts;
}

// folder / each part, taking an existing entry whose name differs only in letter case;
// the folder is listed once, and only when some part is not there as it is spelled.
std::vector<Path> MatchComponents(const Path& folder, const std::vector<std::string>& parts) {
  std::vector<Path> matched;
  for (const auto& part : parts) matched.push_back(folder / PathFromBytes(part));
#if !defined(_WIN32)  // on Windows the file system ignores letter case itself
  std::vector<std::size_t> missing;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present. A part that
    // cannot be examined counts as missing and is looked for in the listing.
    if (std::filesystem::symlink_status(matched[i], ec).type() ==
            std::filesystem::file_type::not_found ||
        ec) {
      missing.push_back(i);
    }
  }
  if (missing.empty()) return matched;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // A folder that cannot be listed, or is not there yet, leaves the parts as they were spelled.
  if (ec) return matched;
  std::vector<Path> best(parts.size());
  for (const auto& entry : it) {
    const std::string candidate = PathToBytes(entry.path().filename());
    for (const std::size_t i : missing) {
      // Among entries that differ only in case the least by NameLess wins, whatever order the
      // listing has: for "dlc", "DLC" is taken before "Dlc".
      if (EqualsIgnoringCase(candidate, parts[i]) &&
          (best[i].empty() || NameLess(candidate, PathToBytes(best[i])))) {
        best[i] = entry.path().filename();
      }
    }
  }
  for (const std::size_t i : missing) {
    if (!best[i].empty()) matched[i] = folder / best[i];
  }
#endif
  return matched;
}

Path MatchComponent(const Path& folder, const std::string& part) {
  return MatchComponents(folder, {part}).front();
}

// Each part is looked for in the folder the one before it matched: for "dlc/temp" with "DLC" on
// disk, "temp" is sought inside "DLC".
Path JoinParts(const Path& folder, const std::vector<std::string>& parts) {
  Path current = folder;
  for (const auto& part : parts) current = MatchComponent(current, part);
  return current;
}

}  // namespace

std::optional<Path> SafeJoin(const Path& folder, std::string_view name) {
  auto parts = SplitRelative(name);
  if (!parts) return std::nullopt;
  return JoinParts(folder, *parts);
}

bool IsSafeName(std::string_view name) { return SplitRelative(name).has_value(); }

void MakePackageFolders(const GameFolder& game) {
  // dlc comes first because the other two lie in it. The list is complete before the first folder
  // is made, so with dlc missing all three paths share the spelling given.
  for (const Path& folder : {game.DlcFolder(), game.PendingFolder(), game.InstalledFolder()}) {
    if (!FolderExists(folder)) MakeFolder(folder);
  }
}

std::string ShownName(std::string_view name) {
  std::string shown(name);
#ifndef _WIN32
  for (char& c : shown) {
    if (c == '\\') c = '/';
  }
#endif
  return shown;
}

Path JoinFixed(const Path& folder, std::string_view relative) {
  while (!relative.empty() && IsNameSeparator(relative.front())) relative.remove_prefix(1);
  // Leading separators are gone by now, as SplitRelative would refuse them as rooted: "\dlc\temp"
  // arrives as "dlc\temp". A name of separators alone is empty here and throws.
  auto parts = SplitRelative(relative);
  if (!parts) throw Error("Not a relative name: \"" + std::string(relative) + "\"");
  return JoinParts(folder, *parts);
}

std::vector<Path> JoinFixedNames(const Path& folder, const std::vector<std::string>& names) {
  std::vector<std::string> plain;
  for (const auto& name : names) {
    const auto parts = SplitRelative(name);
    // Only a name that splits into exactly itself can share the listing; "a/" or "./a" goes
    // through JoinFixed below.
    if (parts && parts->size() == 1 && (*parts)[0] == name) plain.push_back(name);
  }
  std::vector<Path> matched = MatchComponents(folder, plain);
  std::vector<Path> joined;
  std::size_t next = 0;
  for (const auto& name : names) {
    // plain holds the plain names in the order of names, duplicates included, so one index keeps
    // both in step and each match is moved out once.
    const bool isPlain = next < plain.size() && plain[next] == name;
    joined.push_back(isPlain ? std::move(matched[next++]) : JoinFixed(folder, name));
  }
  return joined;
}

// Registers dlc below this root, which lets FindOwnPath recognise paths in it. The entry stays
// after this object is gone.
GameFolder::GameFolder(Path root) : root_(std::move(root)) { GuardOwnFolder(root_, "dlc"); }

Path GameFolder::Fixed(std::string_view relative) const { return JoinFixed(root_, relative); }

Path GameFolder::StateEntry(std::string_view name) const {
  const auto parts = SplitRelative(name);
  // The comparison with name also refuses "journal/", which splits into one component but is not
  // spelled as it.
  if (!parts || parts->size() != 1 || (*parts)[0] != name) {
    throw Error("Not a name in the state folder: \"" + std::string(name) + "\"");
  }
  return StateFolder() / PathFromBytes(name);
}

Path GameFolder::DlcFolder() const { return Fixed("\\dlc"); }
Path GameFolder::PendingFolder() const { return Fixed("\\dlc\\toinstall"); }
Path GameFolder::InstalledFolder() const { return Fixed("\\dlc\\installed"); }
Path GameFolder::WorkFolder() const { return Fixed("\\dlc\\temp"); }
Path GameFolder::ToolsFolder() const { return Fixed("\\dlc\\tools"); }
Path GameFolder::BackupFolder() const { return Fixed("\\dlc\\backup"); }
Path GameFolder::StateFolder() const { return Fixed("\\dlc\\.orvane"); }
Path GameFolder::AssetFolder() const { return Fixed("\\asset"); }
Path GameFolder::ConfigFolder() const { return Fixed("\\config"); }
Path GameFolder::LocalizationFolder() const { return Fixed("\\localization"); }
Path GameFolder::MainArchive() const { return Fixed("\\config\\coalesced.ini"); }
Path GameFolder::LanguageArchive(std::string_view code) const {
  return Fixed("\\localization\\coalesced." + std::string(code));
}
Path GameFolder::TempDec() const { return Fixed("\\dlc\\temp.dec"); }
Path GameFolder::TempArc() const { return Fixed("\\dlc\\temp.arc"); }

void GameFolder::CheckOwnFolders() const {
  for (const Path& folder : {DlcFolder(), PendingFolder(), InstalledFolder(), WorkFolder(),
                             StateFolder(), BackupFolder(), ToolsFolder()}) {
    RequireRealFolder(folder);
  }
}

}  // namespace orvane
