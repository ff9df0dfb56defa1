#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_image.h"
#include "package/package.h"
#include "platform/game_folder.h"

namespace orvane {

// A member as the work folder would hold it after an unpack: a plain file name
// that the archive has as an entry (letter case ignored). "header" is the leading
// block, not a member. Lets the engines check a package before anything changes.
bool HasMember(const PlainArchive& archive, std::string_view name);

// An archive that an action will edit, and the members its lines name.
// Its members and lines are views of the package's lines, which must outlive it.
struct ArchiveNeed {
  Path path;
  std::string label;  // as the person knows it: "\\config\\coalesced.ini"
  std::vector<std::string_view> members;  // each once, in the order first named
  std::string section{};                  // the lines' package section: "ini", "eng"
  std::vector<std::string> lines{};  // the first package line of each member: "line2"
  // For a member after the lines' (the content-ID member): the line that needs it.
  std::string otherLine{};

  // The package line of member i, for the person: "[ini] line2"; "" when none.
  std::string LineOf(std::size_t i) const;
};

// The edit lines of one archive.
struct ArchiveLines {
  const LanguageSection* language;     // null for the main archive
  const std::vector<EditLine>* lines;  // in package order

  // "ini" for the main archive, else the language's code: the package section.
  std::string Section() const { return language ? language->code : "ini"; }
};

// What an action that edits these archives needs of them, in the same order: each
// archive with the member of every line; contentIdLine, when not empty, names the
// line ("[ini] AddID") for which the main archive must also hold the content-ID member.
std::vector<ArchiveNeed> ArchiveNeedsFor(const GameFolder& game,
                                         const std::vector<ArchiveLines>& archives,
                                         std::string_view contentIdLine = {});

struct ArchiveCheck {
  std::vector<std::string> problems;  // archives missing or unreadable, a sentence each
  bool membersPresent = true;
  // The first member missing, for the person: "[ini] line2 names the member ...".
  std::string missingMember{};
};

// Reads each archive in memory (the work area is not touched) and looks up the
// members it must hold.
ArchiveCheck CheckArchives(const std::vector<ArchiveNeed>& needs);

// The same, keeping the archives it read for the edits: images[i] is needs[i]'s
// archive when check found no problem.
struct LoadedArchives {
  ArchiveCheck check;
  std::vector<ArchiveImage> images;
};
LoadedArchives LoadArchives(const std::vector<ArchiveNeed>& needs);

// The member of field 0 in the work folder, when the name stays inside it and
// the file exists.
std::optional<Path> ExistingMember(const Path& workFolder, std::string_view name);

// Where an install keeps the game's asset assetName (relative to the asset folder)
// that the package file packageName replaced, under the backup folder; nullopt when
// a name would leave its folder. The removal puts the asset back from there.
std::optional<Path> AssetBackupPath(const GameFolder& game, std::string_view packageName,
                                    std::string_view assetName);

}  // namespace orvane
