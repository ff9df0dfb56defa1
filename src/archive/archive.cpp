/*
 * Converts between the bytes of a plain archive and its parts, and compares or edits such bytes in
 * memory. Splitting goes through SplitViews, which cuts at the separators and yields views into
 * the caller's buffer; SplitPlainArchive copies those views out and SamePlainMembers compares them
 * in place. Joining goes through JoinPieces, which frames members as a list of pieces that
 * JoinPlainArchive then concatenates. Views do not own their bytes, so the buffers behind them
 * must outlive them.
 */
#include "archive/archive.h"

#include <algorithm>
#include <map>

#include "archive/codec.h"
#include "archive/plain_views.h"
#include "base/bytes.h"
#include "base/text.h"
#include "platform/error.h"

namespace orvane {
namespace {

// One pass from left to right over non-overlapping occurrences; the result is not
// searched again.
std::string EraseAll(const std::string& data, std::string_view what) {
  // An empty pattern matches at every position without moving from forward, so the loop below
  // would never end.
  if (what.empty()) return data;
  std::string out;
  out.reserve(data.size());
  std::size_t from = 0;
  for (std::size_t at = data.find(what); at != std::string::npos; at = data.find(what, from)) {
    out.append(data, from, at - from);
    from = at + what.size();
  }
  out.append(data, from, std::string::npos);
  return out;
}

// Backslashes need no test here, because the caller passes only what follows the last one. A name
// that ends in a backslash therefore arrives empty and is refused.
bool IsPlainMemberName(std::string_view base) {
  return !base.empty() && base != "." && base != ".." &&
         base.find_first_of("/:") == std::string_view::npos;
}

// Returns where the base name starts, not where the backslash is: 2 for "a\b.ini", 0 when there is
// no backslash. Cutting at this one index gives both the directory part and the base name, so the
// two always add up to the full name.
std::size_t LastBackslash(std::string_view name) {
  const std::size_t at = name.rfind('\\');
  return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace

std::string_view ArchiveEntry::BaseName() const {
  return std::string_view(name).substr(LastBackslash(name));
}

std::string_view ArchiveEntry::DirectoryPart() const {
  return std::string_view(name).substr(0, LastBackslash(name));
}

namespace detail {

std::string_view BaseNameOf(std::string_view name) { return name.substr(LastBackslash(name)); }
std::string_view DirectoryPartOf(std::string_view name) {
  return name.substr(0, LastBackslash(name));
}

// The stored length fields are skipped, not compared with the data: an entry ends at the next
// separator or at the end of the bytes. Bytes without a separator are all header and give no
// entries.
PlainViews SplitViews(std::string_view plain, const Path& source) {
  if (plain.empty()) throw Error::OnPath("Cannot unpack", source, "the archive is empty");
  PlainViews views;
  std::size_t at = plain.find(kArchiveSeparator);
  views.header = plain.substr(0, at);
  std::size_t index = 0;
  while (at != std::string_view::npos) {
    const std::size_t begin = at + kArchiveSeparator.size();
    at = plain.find(kArchiveSeparator, begin);
    const std::string_view piece =
        plain.substr(begin, at == std::string_view::npos ? std::string_view::npos : at - begin);
    ++index;
    const std::size_t nul = piece.find('\0');
    // Five bytes are the 00 after the name plus the 4-byte length. An entry named "a" has its 00
    // at index 1 and needs at least 6 bytes; with exactly 6 its data is empty, which is accepted.
    if (nul == std::string_view::npos || piece.size() < nul + 5) {
      throw Error::OnPath("Cannot unpack", source,
                          "the archive is damaged (entry " + std::to_string(index) +
                              " is shorter than its name and length field)");
    }
    const std::string_view name = piece.substr(0, nul);
    if (!IsPlainMemberName(BaseNameOf(name))) {
      throw Error::OnPath("Cannot unpack", source,
                          "the archive is damaged (entry " + std::to_string(index) +
                              " is named \"" + std::string(name) +
                              "\", which is no plain file name)");
    }
    views.entries.push_back({name, piece.substr(nul + 5)});
  }
  return views;
}

}  // namespace detail

PlainArchive SplitPlainArchive(std::string_view plain, const Path& source) {
  const detail::PlainViews views = detail::SplitViews(plain, source);
  PlainArchive archive;
  archive.header.assign(views.header);
  archive.entries.reserve(views.entries.size());
  for (const auto& e : views.entries) {
    archive.entries.push_back({std::string(e.name), std::string(e.data)});
  }
  return archive;
}

bool SamePlainMembers(std::string_view a, std::string_view b, const Path& sourceA,
                      const Path& sourceB) {
  const detail::PlainViews left = detail::SplitViews(a, sourceA);
  const detail::PlainViews right = detail::SplitViews(b, sourceB);
  if (left.header != right.header || left.entries.size() != right.entries.size()) return false;
  std::map<std::string, const detail::EntryView*> byName;
  for (const auto& e : left.entries) byName[LowerAscii(e.name)] = &e;
  // Fewer keys than entries means two names on the left differ at most in letter case. The answer
  // is then false, even when both archives are byte for byte the same.
  if (byName.size() != left.entries.size()) return false;
  for (const auto& e : right.entries) {
    const auto it = byName.find(LowerAscii(e.name));
    if (it == byName.end() || it->second->name != e.name) return false;
    if (it->second->data != e.data) return false;
    byName.erase(it);  // a name twice on the right is not another member of the left
  }
  return true;
}

PlainArchive ReadContainer(const Path& containerPath) {
  return SplitPlainArchive(DecodeContainer(ReadCompressedFile(containerPath), containerPath),
                           containerPath);
}

// The fields are separated by "|" and the first is passed over: "x|A|B" removes [A] and [B] but
// leaves [x]. Without a "|" the data comes back unchanged.
std::string RemoveCreatedSectionHeaders(std::string data, std::string_view createdSections) {
  if (createdSections.empty()) return data;
  std::size_t from = createdSections.find('|');
  while (from != std::string_view::npos) {
    const std::size_t next = createdSections.find('|', from + 1);
    const std::string_view element = createdSections.substr(
        from + 1, next == std::string_view::npos ? std::string_view::npos : next - from - 1);
    const std::string bracketed = "[" + std::string(element) + "]";
    // The form with its line end must go first; erasing the bare header first would leave an empty
    // line behind for each one.
    data = EraseAll(data, bracketed + "\r\n");
    data = EraseAll(data, bracketed);
    from = next;
  }
  return data;
}

namespace detail {

namespace {

std::size_t SizeOf(const std::vector<std::string_view>& pieces) {
  std::size_t size = 0;
  for (const auto piece : pieces) size += piece.size();
  return size;
}

std::string Concatenated(const std::vector<std::string_view>& pieces) {
  std::string text;
  text.reserve(SizeOf(pieces));
  for (const auto piece : pieces) text.append(piece);
  return text;
}

}  // namespace

// The last two bytes of the pieces ("" when there are fewer).
std::string LastTwo(const std::vector<std::string_view>& pieces) {
  // Built from the back, since the two bytes may lie in different pieces: "x\r" and "\n" give "\n"
  // first, then "\r" is put before it. Empty pieces add nothing and are passed over.
  std::string last;
  for (auto it = pieces.rbegin(); it != pieces.rend() && last.size() < 2; ++it) {
    const std::size_t take = std::min<std::size_t>(2 - last.size(), it->size());
    last.insert(0, it->substr(it->size() - take));
  }
  return last.size() == 2 ? last : std::string();
}

// The pieces less their last count bytes.
void DropLast(std::vector<std::string_view>& pieces, std::size_t count) {
  while (count > 0 && !pieces.empty()) {
    std::string_view& last = pieces.back();
    const std::size_t take = std::min(count, last.size());
    last.remove_suffix(take);
    count -= take;
    if (last.empty()) pieces.pop_back();
  }
}

// The pieces view the header, the members' data and the strings in owned. They hold only while all
// of these live, and adding to owned must not move the strings already in it.
PlainPieces JoinPieces(std::string_view header, const std::vector<MemberPieces>& members,
                       std::string_view prefix, std::string_view createdSections) {
  PlainPieces out;
  auto add = [&out](std::string_view piece) {
    if (piece.empty()) return;
    out.pieces.push_back(piece);
    out.size += piece.size();
  };
  add(header);
  for (std::size_t i = 0; i < members.size(); ++i) {
    std::vector<std::string_view> data = members[i].data;
    if (!createdSections.empty() && EqualsIgnoringCase(members[i].name, kContentIdMember)) {
      // The data is joined into one string first, because a section header may run across the
      // border of two pieces and would be missed in either.
      out.owned.push_back(RemoveCreatedSectionHeaders(Concatenated(data), createdSections));
      data = {out.owned.back()};
    }
    const auto size = static_cast<std::int64_t>(SizeOf(data));
    // Size is that of the data after section headers were removed. With 10 bytes of data the field
    // says 7 for a member that another follows, and 10 for the last.
    const std::int64_t length = i + 1 < members.size() ? size - 3 : size;
    // Swapping the final CR LF for two zero bytes keeps the size, so the length computed above
    // still holds.
    data = StoredPieces(std::move(data));
    std::string& framing = out.owned.emplace_back(kArchiveSeparator);
    framing.append(prefix);
    framing.append(members[i].name);
    framing.push_back('\0');
    AppendLittleEndian32(framing, static_cast<std::uint32_t>(length));
    add(framing);
    for (const auto piece : data) add(piece);
  }
  return out;
}

std::size_t CountSeparators(const std::vector<std::string_view>& pieces) {
  static_assert(kArchiveSeparator.size() == 3);
  std::size_t count = 0;
  std::string carry;  // the last two bytes so far: an occurrence may begin there
  for (const auto piece : pieces) {
    // Occurrences that begin in the carry and end in this piece.
    const std::string joined = carry + std::string(piece.substr(0, 2));
    // Starting only inside the carry keeps these apart from the matches found within the piece, so
    // none is counted twice. With pieces "a\0" and "..", the match starts at index 1 of the joined
    // "a\0..".
    for (std::size_t i = 0; i < carry.size() && i + 3 <= joined.size(); ++i) {
      if (std::string_view(joined).substr(i, 3) == kArchiveSeparator) ++count;
    }
    // Occurrences that lie within this piece.
    for (std::size_t at = piece.find(kArchiveSeparator); at != std::string_view::npos;
         at = piece.find(kArchiveSeparator, at + 1)) {
      ++count;
    }
    // Appending before trimming lets one-byte pieces build up the carry, so a separator spread
    // over three pieces is still found.
    carry += piece.substr(piece.size() >= 2 ? piece.size() - 2 : 0);
    if (carry.size() > 2) carry.erase(0, carry.size() - 2);
  }
  return count;
}

}  // namespace detail

std::vector<std::string_view> StoredPieces(std::vector<std::string_view> text) {
  if (detail::LastTwo(text) != "\r\n") return text;
  detail::DropLast(text, 2);
  // The view is of a literal, which lives as long as the program, so the returned pieces need no
  // owner for it.
  text.push_back(std::string_view("\0\0", 2));
  return text;
}

std::string JoinPlainArchive(std::string_view header, std::vector<PackMember> members,
                             std::string_view prefix, std::string_view createdSections) {
  std::vector<detail::MemberPieces> pieces;
  pieces.reserve(members.size());
  for (const auto& m : members) pieces.push_back({m.name, {m.data}});
  // These pieces still view the data in members, so they must be concatenated before this function
  // returns.
  const detail::PlainPieces joined = detail::JoinPieces(header, pieces, prefix, createdSections);
  return detail::Concatenated(joined.pieces);
}

}  // namespace orvane
