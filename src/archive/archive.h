#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

// The plain archive: a leading block, then entries each introduced by 00 2E 2E:
// name, 00, a 4-byte little-endian length, data. These pieces work in memory;
// ArchiveCycle runs them on the work area.
namespace orvane {

inline constexpr std::string_view kArchiveSeparator{"\0..", 3};
inline constexpr std::string_view kDefaultEntryPathPrefix = "\\BuildCachePC\\Config\\";
// The member that holds the game's table of download content IDs; the packer takes
// created section headers out of it.
inline constexpr std::string_view kContentIdMember = "mk9game.ini";

struct ArchiveEntry {
  std::string name;  // full name as stored, directory part included
  std::string data;  // everything after the length field, up to the next separator

  std::string_view BaseName() const;       // after the last "\"
  std::string_view DirectoryPart() const;  // up to and including the last "\"
};

struct PlainArchive {
  std::string header;
  std::vector<ArchiveEntry> entries;
};

// Cuts plain bytes at the separators. Throws Error naming source when the bytes are
// empty, an entry is shorter than its name plus five bytes, or a base name is not a
// plain file name (empty, ".", "..", holding "/" or ":").
PlainArchive SplitPlainArchive(std::string_view plain, const Path& source);

// Whether two plain archives hold the same header and the same members, in any order:
// each name once (letter case ignored), spelt alike in both, with the same bytes.
// Compared in place, without a copy of either; throws as SplitPlainArchive does.
bool SamePlainMembers(std::string_view a, std::string_view b, const Path& sourceA,
                      const Path& sourceB);

// Reads and decodes a container and splits it, without writing anything.
PlainArchive ReadContainer(const Path& containerPath);

// Deletes the header lines of createdSections' fields after the first from data:
// every "[name]" CR LF, then every remaining "[name]", exact bytes.
std::string RemoveCreatedSectionHeaders(std::string data, std::string_view createdSections);

// A member to pack: its base name and data as read from the work folder.
struct PackMember {
  std::string name;
  std::string data;
};

// Joins header and members into a plain archive with names prefix + member name;
// "mk9game.ini" (any letter case) loses the created section headers; lengths count
// three bytes less for all but the last member; a final CR LF becomes 00 00.
// The bytes that a member's text is stored as, given and returned as consecutive
// pieces: a final CR LF becomes 00 00.
std::vector<std::string_view> StoredPieces(std::vector<std::string_view> text);

std::string JoinPlainArchive(std::string_view header, std::vector<PackMember> members,
                             std::string_view prefix, std::string_view createdSections);

}  // namespace orvane
