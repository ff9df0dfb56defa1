#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

// Internal to the archive module: the split of a plain archive as views into it.
namespace orvane::detail {

struct EntryView {
  std::string_view name;
  std::string_view data;
};

struct PlainViews {
  std::string_view header;
  std::vector<EntryView> entries;
};

PlainViews SplitViews(std::string_view plain, const Path& source);

// A member to join: its base name and its bytes, given as consecutive pieces.
struct MemberPieces {
  std::string_view name;
  std::vector<std::string_view> data;
};

// A plain archive as consecutive pieces, never joined: views into the members' bytes
// and into owned, which holds the entry framing and any bytes the join changed.
struct PlainPieces {
  std::vector<std::string_view> pieces;
  std::deque<std::string> owned;  // a deque: its strings never move
  std::size_t size = 0;
};

// The pieces of the plain archive that JoinPlainArchive makes of the same members.
PlainPieces JoinPieces(std::string_view header, const std::vector<MemberPieces>& members,
                       std::string_view prefix, std::string_view createdSections);

// How many times the separator occurs in the concatenation of pieces.
std::size_t CountSeparators(const std::vector<std::string_view>& pieces);
std::string_view BaseNameOf(std::string_view name);
std::string_view DirectoryPartOf(std::string_view name);

}  // namespace orvane::detail
