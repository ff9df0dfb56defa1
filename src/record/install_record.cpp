/*
 * Turns what an install did to a game into a text of one line per thing and back, and works out
 * from several such records whose change of a member stands on top. WriteRecordText sends the
 * lines to a sink; ParseRecordOf splits a text, FieldsOf unescapes the fields and TakeRecordLine
 * checks and stores them. DiffBytes computes the hunks of a member, and UndoHunks gets the earlier
 * bytes back from them. Records that changed the same member form a stack linked by their "from"
 * names; MemberLayers puts it in order, bottom first, for RewriteVersions and OwnersOf. Line order
 * matters: the package precedes its assets, a member its hunks, applies and edits.
 */
#include "record/install_record.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "base/text.h"
#include "platform/error.h"

namespace orvane {
namespace {

// The reader compares the whole first line with this and with the header below, and refuses a text
// that starts with neither. A change of the line format that older readers would misread therefore
// needs a new header here and a case in TakeRecordLine.
constexpr std::string_view kHeader = "orvane install record 2";
// Records of the first version have no "apply" lines; they are read as they are.
constexpr std::string_view kHeaderVersion1 = "orvane install record 1";
// The leading "#" is what lets the reader pass over this line; without it ParseRecordOf would take
// it for a damaged one.
constexpr std::string_view kExplanation =
    "# One line per thing, fields separated by TAB; %HH stands for the byte HH (%25 for \"%\").";
// The section of the content IDs, where every "id" line of a record belongs.
constexpr std::string_view kContentIds = "Player.DownloadContentID";

// Control bytes, DEL, bytes above 127 and the escape character itself become %HH,
// so that every byte of a value survives, and the file stays one line per thing.
// Appended to out, the bytes between escapes a run at a time.
void AppendEscaped(std::string& out, std::string_view bytes) {
  // The digits are written in upper case, so equal bytes give equal text; HexDigit reads lower
  // case too.
  static constexpr char kHex[] = "0123456789ABCDEF";
  // from is the start of the run not yet copied. With "a%b" the loop stops at index 1, appends "a"
  // and then "%25", and sets from to 2; the append after the loop brings the "b". Without that
  // last append, whatever follows the final escape would be lost.
  std::size_t from = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast to unsigned matters twice: a byte above 127 must compare as large, and u >> 4 must
    // give an index from 0 to 15 into kHex.
    const auto u = static_cast<unsigned char>(bytes[i]);
    if (u >= 0x20 && u < 0x7F && u != '%') continue;
    out.append(bytes.data() + from, i - from);
    const char escaped[3] = {'%', kHex[u >> 4], kHex[u & 15]};
    out.append(escaped, 3);
    from = i + 1;
  }
  out.append(bytes.data() + from, bytes.size() - from);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The reverse of AppendEscaped. A "%" must be followed by two hex digits, else the result is
// nullopt and the line counts as damaged: "%41" gives "A", while "%4" and "%zz" fail. Bytes that
// are not "%" pass through unchanged, even those that the writer would have escaped.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Passes over the two digits; the loop's own step passes over the "%".
    i += 2;
  }
  return out;
}

// Nineteen digits are the longest that fit in 64 bits whatever they are: 9,999,999,999,999,999,999
// is below 2^64, while a number of twenty digits may not be. The limit also leaves room for
// UndoHunks to add a length to an offset without wrapping.
std::optional<std::uint64_t> Number(std::string_view text) {
  if (text.size() > 19) return std::nullopt;
  return ParseDigits(text);
}

// Takes exactly eight hex digits, so the shifts by four bits fill the 32 bits and cannot overflow:
// "0000000A" gives 10. A shorter or longer field is damaged, not padded.
std::optional<std::uint32_t> Crc(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    n = n * 16 + static_cast<std::uint32_t>(d);
  }
  return n;
}

// Joins the fields with TABs after escaping them. A TAB within a field becomes %09 and an LF
// becomes %0A, so the TABs and the LF of the line can only be separators, and FieldsOf finds the
// same fields again. Empty fields keep their place between two TABs.
std::string Line(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (const auto field : fields) {
    if (!first) line += '\t';
    AppendEscaped(line, field);
    first = false;
  }
  return line + "\n";
}

std::string_view SourceWord(RecordedAsset::Source source) {
  return source == RecordedAsset::Source::Patched ? "patched" : "shipped";
}

// Added is written with a different word for a section, a content ID and a line. BeforeOf maps the
// three words back to the one value, since the first field of the line already tells the kind. A
// new value of Before needs a word here, a case in BeforeOf and a place in the checks of
// TakeRecordLine.
std::string_view BeforeWord(const RecordedEditView& edit) {
  using B = RecordedEdit::Before;
  switch (edit.before) {
    case B::Absent:
      return "absent";
    case B::Held:
      return "held";
    case B::NewSection:
      return "new-section";
    case B::Added:
      return edit.kind == RecordedEdit::Kind::Section     ? "created"
             : edit.kind == RecordedEdit::Kind::ContentId ? "new"
                                                          : "added";
    case B::Present:
      return "present";
  }
  return "";
}

std::string_view ApplyWord(RecordedApply::What what) {
  using W = RecordedApply::What;
  switch (what) {
    case W::Edit:
      return "edit";
    case W::Anchored:
      return "anchored";
    case W::Sections:
      return "sections";
    case W::ContentId:
      return "id";
  }
  return "";
}

// The reverse of ApplyWord; the two lists must stay in step, because a word unknown here makes the
// whole record damaged.
std::optional<RecordedApply::What> ApplyOf(std::string_view word) {
  using W = RecordedApply::What;
  if (word == "edit") return W::Edit;
  if (word == "anchored") return W::Anchored;
  if (word == "sections") return W::Sections;
  if (word == "id") return W::ContentId;
  return std::nullopt;
}

// Tells only which value a word stands for. Whether that value makes sense for the kind of line is
// checked by TakeRecordLine.
std::optional<RecordedEdit::Before> BeforeOf(std::string_view word) {
  using B = RecordedEdit::Before;
  if (word == "absent") return B::Absent;
  if (word == "held") return B::Held;
  if (word == "new-section") return B::NewSection;
  if (word == "added" || word == "created" || word == "new") return B::Added;
  if (word == "present") return B::Present;
  return std::nullopt;
}

// A field of the record in a line for the person: a record is a file anyone may have
// written, and none of its bytes may start a line of its own.
std::string Shown(std::string_view field) { return ShownBytes(field); }

// The components of a relative name: "\" and "/" both separate; empty ones and "."
// drop out.
std::vector<std::string_view> Components(std::string_view name) {
  // The parts are views into name. "dlc\.\a//b" gives "dlc", "a" and "b"; a ".." is kept as a part
  // like another name.
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    const std::size_t cut = std::min(name.find_first_of("\\/"), name.size());
    const std::string_view part = name.substr(0, cut);
    if (!part.empty() && part != ".") parts.push_back(part);
    // The last part has no separator after it, so cut + 1 would lie one past the end; the min
    // keeps remove_prefix within the view and ends the loop.
    name.remove_prefix(std::min(cut + 1, name.size()));
  }
  return parts;
}

// Whether kept names the place where an install of package keeps the game's asset it
// replaced: "dlc\backup\<package>\<asset>", letter case ignored.
bool IsKeptPathOf(std::string_view package, std::string_view asset, std::string_view kept) {
  // The expected path is built as parts and compared part by part, so the kind and number of
  // separators in the record make no difference. A package or asset name that itself holds
  // separators adds several parts.
  std::vector<std::string_view> expected{"dlc", "backup"};
  for (const auto part : Components(package)) expected.push_back(part);
  for (const auto part : Components(asset)) expected.push_back(part);
  const auto actual = Components(kept);
  // The sizes must be compared first: std::equal with three iterators reads as many parts of
  // expected as actual has, and would run past the end of a shorter list.
  return actual.size() == expected.size() &&
         std::equal(
             actual.begin(), actual.end(), expected.begin(),
             [](std::string_view a, std::string_view b) { return EqualsIgnoringCase(a, b); });
}

// The record's text; with fileName (the record file's name), the package it names must
// be the one of that name.
InstallRecord ParseRecordOf(std::string_view text, const Path& source, std::string_view fileName);

}  // namespace

std::uint32_t Crc32(std::string_view bytes) { return Crc32(std::vector<std::string_view>{bytes}); }

// The value is that of the pieces joined, since zlib carries the running value from call to call;
// how the bytes are cut does not matter. No pieces, or only empty ones, give 0.
std::uint32_t Crc32(const std::vector<std::string_view>& pieces) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::string_view bytes : pieces) {
    // zlib takes lengths in uInt; long members go in parts.
    while (!bytes.empty()) {
      // 2^30 bytes fit in uInt, so the cast below loses nothing. A member of 3 GiB takes three
      // calls.
      const std::size_t part = std::min<std::size_t>(bytes.size(), 1u << 30);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(part));
      bytes.remove_prefix(part);
    }
  }
  return static_cast<std::uint32_t>(crc);
}

// Line(fields) handed to sink in pieces of at most about 64 KiB: a hunk of a long
// append is not escaped whole. line is the caller's room, reused from line to line.
void PutLine(const ByteSink& sink, std::string& line,
             std::initializer_list<std::string_view> fields) {
  // The sink may be called several times for one line, with views of line that are overwritten
  // afterwards. It must use or copy the bytes during the call and must not take a call for a whole
  // line.
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  line.clear();
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) line += '\t';
    first = false;
    while (!field.empty()) {
      // The field is cut before it is escaped, so no %HH is split between two calls of sink.
      // Escaping can make a part three times as long, so with what is already waiting in line a
      // call may carry up to about 256 KiB.
      const std::string_view part = field.substr(0, kPiece);
      AppendEscaped(line, part);
      field.remove_prefix(part.size());
      if (line.size() >= kPiece) {
        sink(line);
        line.clear();
      }
    }
  }
  line += '\n';
  sink(line);
}

// The number and order of the fields in these lines are what TakeRecordLine expects by index, so
// the two must change together. Empty fields are written too, since the reader checks the count.
// Without withBytes the hunk and apply lines are left out, which gives the lines that
// TakeSummaryLine accepts.
void WriteRecordLines(const InstallRecord& record, bool withBytes, const ByteSink& sink) {
  std::string room;
  const auto put = [&](std::initializer_list<std::string_view> fields) {
    PutLine(sink, room, fields);
  };
  // First, because the reader refuses an asset line as long as it knows no package.
  put({"package", record.package});
  for (const auto& a : record.assets) {
    put({"asset", SourceWord(a.source), a.name, std::to_string(a.size), Hex32(a.crc),
         a.replaced ? "replaced" : "created", a.kept, a.from});
  }
  for (const auto& m : record.members) {
    put({"member", m.archive, m.member, std::to_string(m.sizeBefore), Hex32(m.crcBefore),
         std::to_string(m.sizeAfter), Hex32(m.crcAfter), m.from});
    if (withBytes) {
      for (const auto& h : m.hunks) put({"hunk", std::to_string(h.offset), h.before, h.after});
      std::string line;
      for (const auto& a : m.applied) {
        line.clear();
        AppendApplyLine(line, a.what, a.fields);
        sink(line);
      }
      // The apply lines may lie in three places: as fields in applied, as finished text in
      // appliedLines and in compact. They go out in this order, and OwnCompact relies on it when
      // it moves lines from the last place to the second.
      if (!m.appliedLines.empty()) sink(m.appliedLines);
      if (m.compact) m.compact->WriteApplyLines(sink);
    }
    // The index runs over the owned edits and then the compact ones; the view hides which of the
    // two an edit is.
    for (std::size_t i = 0; i < m.EditCount(); ++i) {
      const RecordedEditView e = m.Edit(i);
      switch (e.kind) {
        case RecordedEdit::Kind::Key:
          put({"key", e.section, e.key, e.value, BeforeWord(e), e.old, e.from});
          break;
        case RecordedEdit::Kind::Line:
          put({"line", e.section, e.key, e.value, BeforeWord(e), e.from});
          break;
        case RecordedEdit::Kind::Section:
          put({"section", e.section, BeforeWord(e), e.from});
          break;
        case RecordedEdit::Kind::Placeholder:
          put({"placeholder", e.section});
          break;
        case RecordedEdit::Kind::ContentId:
          // The section is not written: an id line has one possible section, and the reader fills
          // in kContentIds.
          put({"id", e.key, e.value, BeforeWord(e), e.old, e.from});
          break;
      }
    }
  }
}

// Appends one finished line, with its LF, to out. Unlike PutLine it holds the whole line in
// memory. The reader wants at least one field after the word, so an empty fields vector would give
// a line it refuses.
void AppendApplyLine(std::string& out, RecordedApply::What what,
                     const std::vector<std::string>& fields) {
  out += "apply\t";
  out += ApplyWord(what);
  for (const auto& field : fields) {
    out += '\t';
    AppendEscaped(out, field);
  }
  out += '\n';
}

// Copies the views into strings, for an edit that must outlive the member or the compact store it
// was read from.
RecordedEdit RecordedEditView::Owned() const {
  return {kind,   std::string(section), std::string(key), std::string(value),
          before, std::string(old),     std::string(from)};
}

// texts is the owner of the bytes that AddLine points into without copying them; holding it keeps
// them alive as long as the items. What has no lasting home elsewhere is copied into blocks_.
CompactEdits::CompactEdits(std::shared_ptr<const void> texts)
    : texts_(std::move(texts)), blocks_(std::make_shared<std::deque<std::string>>()) {}

// Stores bytes where they will not move and returns a view of them. A block is a string with its
// room reserved at the start and is not filled beyond it, so an append does not reallocate; the
// deque does not move its older blocks when it gains one. Items keep bare pointers into the
// blocks, so both are needed.
std::string_view CompactEdits::Copy(std::string_view bytes) {
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  if (blocks_->empty() || blocks_->back().capacity() - blocks_->back().size() < bytes.size()) {
    // Bytes longer than 64 KiB get a block of their own size. The room left in the block before
    // stays unused, since only the last one is looked at.
    blocks_->emplace_back().reserve(std::max(kBlock, bytes.size()));
  }
  std::string& block = blocks_->back();
  const std::size_t at = block.size();
  block.append(bytes);  // within its room: the block's bytes stay where they are
  return std::string_view(block).substr(at);
}

// Must run before the edit is pushed onto edits_, because the size at that moment is the number
// the new edit will get. As the numbers only grow, olds_ stays sorted, which the binary search in
// Sparse needs. An empty old value takes no entry and reads back as empty.
void CompactEdits::NoteOld(std::string_view old) {
  if (!old.empty()) olds_.emplace_back(static_cast<std::uint32_t>(edits_.size()), old);
}

// Keeps a pointer into value and copies nothing, so value must lie in memory that texts_ keeps
// alive. One item serves two readers: Edit cuts the section, key and value out of the line, and
// WriteApplyLines turns the same bytes into the apply line.
void CompactEdits::AddLine(RecordedApply::What what, std::string_view value,
                           RecordedEdit::Kind kind, RecordedEdit::Before before,
                           std::string_view old) {
  NoteOld(old);
  // edits_ holds the place of the edit in items_. The two numbers differ as soon as AddApply has
  // added an item that is no edit.
  edits_.push_back(static_cast<std::uint32_t>(items_.size()));
  items_.push_back({value.data(), static_cast<std::uint32_t>(value.size()), kLine,
                    static_cast<std::uint8_t>(what), static_cast<std::uint8_t>(kind),
                    static_cast<std::uint8_t>(before)});
}

// For an edit that has no line to point into. The copied bytes are the sizes of section and key,
// four bytes each, then the three texts. Section "Abc", key "K" and value "10" take 8 + 3 + 1 + 2
// = 14 bytes; the value needs no size, being the rest. Such an item gives no apply line.
void CompactEdits::AddEdit(RecordedEdit::Kind kind, std::string_view section,
                           std::string_view key, std::string_view value,
                           RecordedEdit::Before before, std::string_view old) {
  std::string bytes;
  bytes.reserve(8 + section.size() + key.size() + value.size());
  for (const std::size_t size : {section.size(), key.size()}) {
    const auto n = static_cast<std::uint32_t>(size);
    bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
  }
  bytes.append(section).append(key).append(value);
  const std::string_view copied = Copy(bytes);
  NoteOld(old);
  edits_.push_back(static_cast<std::uint32_t>(items_.size()));
  items_.push_back({copied.data(), static_cast<std::uint32_t>(copied.size()), kEdit, 0,
                    static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(before)});
}

// Keeps a finished apply line that belongs to no edit. It goes into items_ but not into edits_, so
// it comes out in its place among the apply lines and Edit does not see it.
void CompactEdits::AddApply(RecordedApply::What what, const std::vector<std::string>& fields) {
  std::string line;
  AppendApplyLine(line, what, fields);
  const std::string_view copied = Copy(line);
  items_.push_back({copied.data(), static_cast<std::uint32_t>(copied.size()), kApply,
                    static_cast<std::uint8_t>(what), 0, 0});
}

// Looks up the entry of edit i in a list that holds only the edits with something to say, sorted
// by edit number. Null means an empty value, not an error.
const std::string* CompactEdits::Sparse(
    const std::vector<std::pair<std::uint32_t, std::string>>& list, std::size_t i) const {
  const auto it = std::lower_bound(list.begin(), list.end(), i,
                                   [](const auto& entry, std::size_t n) { return entry.first < n; });
  return it != list.end() && it->first == i ? &it->second : nullptr;
}

// The views point into the item's text and into olds_ and froms_, so they hold only as long as
// those do; a later SetFrom may move or change the from text. i must be below the number of edits,
// which is not checked.
RecordedEditView CompactEdits::Edit(std::size_t i) const {
  const Item& item = items_[edits_[i]];
  const std::string_view text(item.text, item.size);
  RecordedEditView v;
  v.kind = static_cast<RecordedEdit::Kind>(item.kind);
  v.before = static_cast<RecordedEdit::Before>(item.before);
  if (item.form == kLine) {
    // Fields 1 to 3 of the line: member|section|key|value|...
    std::string_view field[4];
    // For "m|S|k|v" field[1] to field[3] become "S", "k" and "v". Fields the line does not have
    // stay empty, and what follows the fourth field is ignored. When no bar is left, start becomes
    // size + 1 and ends the loop.
    std::size_t start = 0;
    for (std::size_t f = 0; f < 4 && start <= text.size(); ++f) {
      const std::size_t bar = std::min(text.find('|', start), text.size());
      field[f] = text.substr(start, bar - start);
      start = bar + 1;
    }
    v.section = field[1];
    v.key = field[2];
    v.value = field[3];
  } else {
    // Read with memcpy because the block gives no alignment for a 32-bit number: an item may start
    // at any byte. The order and width must match what AddEdit wrote.
    std::uint32_t sizes[2];
    std::memcpy(sizes, text.data(), sizeof sizes);
    v.section = text.substr(8, sizes[0]);
    v.key = text.substr(8 + sizes[0], sizes[1]);
    v.value = text.substr(8 + std::size_t{sizes[0]} + sizes[1]);
  }
  if (const std::string* old = Sparse(olds_, i)) v.old = *old;
  if (const std::string* from = Sparse(froms_, i)) v.from = *from;
  return v;
}

// Keeps froms_ sorted by edit number and without empty texts: an empty from removes the entry, a
// second one for the same edit replaces it, and a new one is put in at its sorted place.
void CompactEdits::SetFrom(std::size_t i, std::string from) {
  const auto n = static_cast<std::uint32_t>(i);
  auto it = std::lower_bound(froms_.begin(), froms_.end(), n,
                             [](const auto& entry, std::uint32_t at) { return entry.first < at; });
  const bool held = it != froms_.end() && it->first == n;
  if (from.empty()) {
    if (held) froms_.erase(it);
  } else if (held) {
    it->second = std::move(from);
  } else {
    froms_.emplace(it, n, std::move(from));
  }
}

void CompactEdits::WriteApplyLines(const ByteSink& sink) const {
  // Once the apply lines are dropped, nothing is written, though the edits can still be read.
  if (appliesDropped_) return;
  std::string line;
  for (const Item& item : items_) {
    const std::string_view text(item.text, item.size);
    if (item.form == kApply) {
      sink(text);
    } else if (item.form == kLine) {
      // The fields of a package line are escaped alike, and "|" is no byte that escapes.
      line.assign("apply\t").append(ApplyWord(static_cast<RecordedApply::What>(item.what)));
      line += '\t';
      AppendEscaped(line, text);
      // The bars become TABs only after the escaping; done the other way round, the TABs would
      // come out as %09. The first six characters, "apply" and its TAB, are passed over. "a|b|c"
      // of an edit gives the word "edit" and then the three fields, separated by TABs.
      std::replace(line.begin() + 6, line.end(), '|', '\t');
      line += '\n';
      sink(line);
    }
  }
}

// Uses the numbering of WriteRecordLines: the owned edits first, then those of compact. i must be
// a valid number, and one at or beyond edits.size() needs compact to be set.
void RecordedMember::SetEditFrom(std::size_t i, std::string from) {
  if (i < edits.size()) {
    edits[i].from = std::move(from);
  } else {
    compact->SetFrom(i - edits.size(), std::move(from));
  }
}

// Turns the compact form into owned strings without changing what the record writes. The edits go
// after those already owned, so their numbers stay the same, and the apply lines go to the end of
// appliedLines, which is written just before compact. compact is released last, because the views
// read from it point into it.
void RecordedMember::OwnCompact() {
  if (!compact) return;
  edits.reserve(edits.size() + compact->EditCount());
  for (std::size_t i = 0; i < compact->EditCount(); ++i) edits.push_back(compact->Edit(i).Owned());
  compact->WriteApplyLines([&](std::string_view line) { appliedLines += line; });
  compact.reset();
}

std::string RecordLines(const InstallRecord& record, bool withBytes) {
  std::string text;
  WriteRecordLines(record, withBytes, [&](std::string_view bytes) { text += bytes; });
  return text;
}

void WriteRecordText(const InstallRecord& record, const ByteSink& sink) {
  sink(kHeader);
  sink("\n");
  sink(kExplanation);
  sink("\n");
  WriteRecordLines(record, true, sink);
  // Marks the text as whole. The reader refuses a record without this line, so a file cut off
  // while it was written is not taken for a shorter install.
  sink("end\n");
}

std::string RecordText(const InstallRecord& record) {
  std::string text;
  WriteRecordText(record, [&](std::string_view bytes) { text += bytes; });
  return text;
}

namespace {

// Takes one line of a record, its fields unescaped, into record; false when the line
// is not one that a record of that version holds.
bool TakeRecordLine(InstallRecord& record, const std::vector<std::string>& f, bool version1) {
  const std::string& kind = f[0];
  using B = RecordedEdit::Before;
  // Null before the first member line. The edit lines below ask for it before they push, so an
  // edit without a member makes the line refused instead of reading back() of an empty vector.
  auto edits = [&]() -> std::vector<RecordedEdit>* {
    return record.members.empty() ? nullptr : &record.members.back().edits;
  };
  if (kind == "package" && f.size() == 2) {
    record.package = f[1];
  } else if (kind == "asset" && f.size() == 8) {
    RecordedAsset a;
    if (f[1] != "patched" && f[1] != "shipped") return false;
    a.source = f[1] == "patched" ? RecordedAsset::Source::Patched : RecordedAsset::Source::Shipped;
    a.name = f[2];
    const auto size = Number(f[3]);
    const auto crc = Crc(f[4]);
    if (!size || !crc || (f[5] != "replaced" && f[5] != "created")) return false;
    a.size = *size;
    a.crc = *crc;
    a.replaced = f[5] == "replaced";
    a.kept = f[6];
    a.from = f[7];
    // The two are equal in just the two wrong cases: replaced with no kept copy, and created with
    // one.
    if (a.replaced == a.kept.empty()) return false;
    record.assets.push_back(std::move(a));
  } else if (kind == "member" && f.size() == 8) {
    RecordedMember m;
    m.archive = f[1];
    m.member = f[2];
    const auto sb = Number(f[3]), sa = Number(f[5]);
    const auto cb = Crc(f[4]), ca = Crc(f[6]);
    if (!sb || !sa || !cb || !ca) return false;
    m.sizeBefore = *sb;
    m.crcBefore = *cb;
    m.sizeAfter = *sa;
    m.crcAfter = *ca;
    m.from = f[7];
    record.members.push_back(std::move(m));
  } else if (kind == "hunk" && f.size() == 4) {
    const auto offset = Number(f[1]);
    if (!offset || record.members.empty()) return false;
    record.members.back().hunks.push_back({*offset, f[2], f[3]});
  } else if (kind == "apply" && !version1 && f.size() >= 3) {
    const auto what = ApplyOf(f[1]);
    if (!what || record.members.empty()) return false;
    // The count without "apply" and the word after it: a content ID line has three fields in all
    // and so one here.
    const std::size_t fields = f.size() - 2;
    using W = RecordedApply::What;
    // As the install checked them: an edit has four fields or more, an anchored line
    // six or more, "CreateSection" an anchor, a content ID one name.
    if ((*what == W::Edit && fields < 4) || (*what == W::Anchored && fields < 6) ||
        (*what == W::ContentId && fields != 1)) {
      return false;
    }
    auto& m = record.members.back();
    // An edit names its own member.
    if ((*what == W::Edit || *what == W::Anchored) && !EqualsIgnoringCase(f[2], m.member)) {
      return false;
    }
    m.applied.push_back({*what, std::vector<std::string>(f.begin() + 2, f.end())});
  } else if (kind == "key" && f.size() == 7) {
    const auto before = BeforeOf(f[4]);
    // Accepts only the states that a set of a key can have. A line cannot be "held" and a key
    // cannot be "present", so a wrong pairing is refused here although BeforeOf knows the word.
    if (!before || (*before != B::Absent && *before != B::Held && *before != B::NewSection)) {
      return false;
    }
    if (!edits()) return false;
    edits()->push_back({RecordedEdit::Kind::Key, f[1], f[2], f[3], *before, f[5], f[6]});
  } else if (kind == "line" && f.size() == 6) {
    const auto before = BeforeOf(f[4]);
    if (!before || (*before != B::Added && *before != B::NewSection && *before != B::Present)) {
      return false;
    }
    if (!edits()) return false;
    edits()->push_back({RecordedEdit::Kind::Line, f[1], f[2], f[3], *before, {}, f[5]});
  } else if (kind == "section" && f.size() == 4) {
    const auto before = BeforeOf(f[2]);
    if (!before || (*before != B::Added && *before != B::Present) || !edits()) return false;
    edits()->push_back({RecordedEdit::Kind::Section, f[1], {}, {}, *before, {}, f[3]});
  } else if (kind == "placeholder" && f.size() == 2) {
    if (!edits()) return false;
    // The line has no word for the state before, so Added is filled in.
    edits()->push_back({RecordedEdit::Kind::Placeholder, f[1], {}, {}, B::Added, {}, {}});
  } else if (kind == "id" && f.size() == 6) {
    const auto before = BeforeOf(f[3]);
    if (!before || (*before != B::Added && *before != B::Held) || !edits()) return false;
    edits()->push_back({RecordedEdit::Kind::ContentId, std::string(kContentIds), f[1], f[2],
                        *before, f[4], f[5]});
  } else {
    return false;
  }
  return true;
}

// The fields of a line, unescaped; nullopt when an escape is damaged.
std::optional<std::vector<std::string>> FieldsOf(std::string_view line) {
  std::vector<std::string> f;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    // The line is cut at its TABs before the fields are unescaped, so a TAB that was escaped as
    // %09 does not divide a field. The last field has no TAB after it, and npos then takes the
    // rest. Even an empty line gives one field.
    auto bytes = Unescape(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (!bytes) return std::nullopt;
    f.push_back(std::move(*bytes));
    if (tab == std::string_view::npos) return f;
    start = tab + 1;
  }
}

}  // namespace

// The empty file name turns off the check of the package against the name; use this for a text
// that does not come from a file named after its package.
InstallRecord ParseRecord(std::string_view text, const Path& source) {
  return ParseRecordOf(text, source, {});
}

InstallRecord ParseRecordFile(std::string_view text, const Path& file) {
  return ParseRecordOf(text, file, PathToBytes(file.filename()));
}

namespace {

// Throws at the first line it cannot accept, so the caller gets a whole record or none. Two kinds
// of refusal are kept apart: a line that is malformed, and one that reads well but disagrees with
// the file's name or the place of kept assets. The line numbers in the messages start at 1, hence
// n + 1.
InstallRecord ParseRecordOf(std::string_view text, const Path& source, std::string_view fileName) {
  auto damaged = [&](std::size_t line) {
    return Error::OnPath("Cannot read the install record", source,
                         "line " + std::to_string(line) + " is damaged");
  };
  // A line well formed but not one this program writes: it is not acted on.
  auto foreign = [&](std::size_t line, const std::string& what) {
    return Error::OnPath("Cannot use the install record", source,
                         "line " + std::to_string(line) + " " + what +
                             "; the program writes no such line, so nothing was changed");
  };
  const auto lines = SplitKeepingEmpty(text, '\n');
  if (lines.empty() || (lines.front() != kHeader && lines.front() != kHeaderVersion1)) {
    throw Error::OnPath("Cannot read the install record", source,
                        "it is not a record of this program's version");
  }
  const bool version1 = lines.front() == kHeaderVersion1;
  InstallRecord record;
  bool ended = false;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string& raw = lines[n];
    if (ended) {
      // After "end" only empty lines may follow. The LF that ends the text gives one such empty
      // line, which must not count as damage.
      if (!raw.empty()) throw damaged(n + 1);
      continue;
    }
    if (raw.empty() || raw.front() == '#') continue;
    if (raw == "end") {
      ended = true;
      continue;
    }
    const auto f = FieldsOf(raw);
    if (!f || f->empty()) throw damaged(n + 1);
    const std::string& kind = f->front();
    // The package comes first: an asset's kept copy lies under its name.
    if (kind == "asset" && record.package.empty()) throw damaged(n + 1);
    if (!TakeRecordLine(record, *f, version1)) throw damaged(n + 1);
    if (kind == "package") {
      if (!fileName.empty() &&
          !EqualsIgnoringCase(record.package + std::string(kRecordSuffix), fileName)) {
        throw foreign(n + 1, "names the package " + Quoted(Shown(record.package)) +
                                 ", not the one the file is named after");
      }
    } else if (kind == "asset") {
      RecordedAsset& a = record.assets.back();
      // The record names a file as the copy of a game asset. Only the place that follows from the
      // package and the asset name is accepted, so a record cannot point the program at some other
      // file.
      if (a.replaced && !IsKeptPathOf(record.package, a.name, a.kept)) {
        throw foreign(n + 1, "keeps the game's asset as " + Quoted(Shown(a.kept)) +
                                 ", where the program keeps it as " +
                                 Quoted(ShownName("dlc\\backup\\" + Shown(record.package) +
                                                  "\\" + Shown(a.name))));
      }
      a.line = n + 1;
    } else if (kind == "member") {
      record.members.back().line = n + 1;
    } else if (kind == "key" || kind == "line" || kind == "section" || kind == "placeholder" ||
               kind == "id") {
      // The edit exists: TakeRecordLine returned true for this kind, which means it has just
      // pushed one onto the last member.
      record.members.back().edits.back().line = n + 1;
    }
  }
  if (!ended || record.package.empty()) {
    throw Error::OnPath("Cannot read the install record", source, "it is incomplete");
  }
  return record;
}

}  // namespace

// Takes a line as RecordLines writes it without the bytes. Hunk and apply lines are refused before
// they are parsed, and an empty list of fields is caught here because TakeRecordLine reads the
// first field unchecked.
bool TakeSummaryLine(InstallRecord& record, const std::vector<std::string>& fields) {
  return !fields.empty() && fields[0] != "hunk" && fields[0] != "apply" &&
         TakeRecordLine(record, fields, false);
}

std::string RecordLine(std::initializer_list<std::string_view> fields) { return Line(fields); }

std::optional<std::vector<std::string>> RecordFields(std::string_view line) {
  return FieldsOf(line);
}

// A package name must be a single name. An empty one, or one with a separator, gives nullopt, so
// the record cannot be looked for in another folder by way of the name.
std::optional<Path> RecordPath(const GameFolder& game, std::string_view packageName) {
  if (packageName.empty() || packageName.find_first_of("\\/") != std::string_view::npos) {
    return std::nullopt;
  }
  return SafeJoin(game.StateFolder(), std::string(packageName) + std::string(kRecordSuffix));
}

// nullopt means that there is no record; a record that exists but is damaged or names another
// package throws. Callers must not treat the two alike.
std::optional<InstallRecord> ReadRecord(const GameFolder& game, std::string_view packageName) {
  const auto path = RecordPath(game, packageName);
  if (!path || !FileExists(*path)) return std::nullopt;
  return ParseRecordFile(ReadFile(*path), *path);
}

// One damaged record throws and ends the whole reading, so the caller does not work with an
// incomplete set. A missing state folder is an empty set.
std::vector<InstallRecord> ReadAllRecords(const GameFolder& game) {
  std::vector<InstallRecord> records;
  const Path folder = game.StateFolder();
  if (!FolderExists(folder)) return records;
  for (const auto& entry : ListEntries(folder)) {
    // A file whose whole name is the suffix has no package name and is passed over, like folders
    // and files with another ending. The ending is compared with its letter case.
    if (entry.kind != EntryKind::File || entry.name.size() <= kRecordSuffix.size() ||
        !entry.name.ends_with(kRecordSuffix)) {
      continue;
    }
    const Path path = JoinFixed(folder, entry.name);
    records.push_back(ParseRecordOf(ReadFile(path), path, entry.name));
  }
  return records;
}

namespace {

// The lines of text, each with its line ending (LF, or a CR not followed by LF).
std::vector<std::string_view> LinesOf(std::string_view text) {
  // The lines put together give the text again, byte for byte, which the offsets in DiffLines
  // depend on. "a\r\nb\rc" gives "a\r\n", "b\r" and "c"; the CR before the LF ends no line of its
  // own. A last line without ending is kept.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      lines.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

using Positions = std::unordered_map<std::string_view, std::vector<std::size_t>>;

// Where each of lines [from, to) is; with only, just the lines that only holds.
Positions PositionsOf(const std::vector<std::string_view>& lines, std::size_t from,
                      std::size_t to, const Positions* only = nullptr) {
  // The line numbers of a text are pushed in rising order, so NextAt may search them by halves.
  // The keys are views, so the texts must outlive the table.
  Positions positions;
  for (std::size_t i = from; i < to; ++i) {
    if (!only || only->contains(lines[i])) positions[lines[i]].push_back(i);
  }
  return positions;
}

// The first position of line at or after from, below to; npos when none.
std::size_t NextAt(const Positions& positions, std::string_view line, std::size_t from,
                   std::size_t to) {
  const auto it = positions.find(line);
  if (it == positions.end()) return std::string::npos;
  const auto at = std::lower_bound(it->second.begin(), it->second.end(), from);
  return at == it->second.end() || *at >= to ? std::string::npos : *at;
}

// DiffBytes of the lines of before and after, which are whole lines of the texts
// compared, without the hunk of the whole that texts of equal lines would need.
std::vector<RecordedHunk> DiffLines(std::string_view before, std::string_view after) {
  const auto b = LinesOf(before);
  const auto a = LinesOf(after);
  // Where each line starts, with one entry more for the end of the text, so that a change reaching
  // the last line can be cut out with the same subtraction.
  std::vector<std::size_t> bOffset(b.size() + 1, 0), aOffset(a.size() + 1, 0);
  for (std::size_t i = 0; i < b.size(); ++i) bOffset[i + 1] = bOffset[i] + b[i].size();
  for (std::size_t i = 0; i < a.size(); ++i) aOffset[i + 1] = aOffset[i] + a[i].size();
  // Equal lines at the start and end are set aside first. The backward count stops at prefix, so
  // that no line is counted on both sides: "A" against "A", "A" leaves one inserted line.
  std::size_t prefix = 0;
  while (prefix < b.size() && prefix < a.size() && b[prefix] == a[prefix]) ++prefix;
  std::size_t bEnd = b.size(), aEnd = a.size();
  while (bEnd > prefix && aEnd > prefix && b[bEnd - 1] == a[aEnd - 1]) --bEnd, --aEnd;
  // Lines of after are looked up only by lines of before, and the other way round: the
  // longer side's table needs only the lines of the shorter (a long append needs
  // almost none).
  Positions inA, inB;
  if (bEnd - prefix <= aEnd - prefix) {
    inB = PositionsOf(b, prefix, bEnd);
    inA = PositionsOf(a, prefix, aEnd, &inB);
  } else {
    inA = PositionsOf(a, prefix, aEnd);
    inB = PositionsOf(b, prefix, bEnd, &inA);
  }

  std::vector<RecordedHunk> hunks;
  // The change being gathered: lines [bFrom, i) of before became [aFrom, j) of after.
  std::size_t i = prefix, j = prefix, bFrom = prefix, aFrom = prefix;
  bool open = false;
  // Offsets are taken from after, not before, because the hunks are applied to after when an
  // install is undone. They come out in rising order and do not overlap, as UndoHunks demands.
  auto close = [&] {
    if (!open) return;
    hunks.push_back({aOffset[aFrom],
                     std::string(before.substr(bOffset[bFrom], bOffset[i] - bOffset[bFrom])),
                     std::string(after.substr(aOffset[aFrom], aOffset[j] - aOffset[aFrom]))});
    open = false;
  };
  auto change = [&] {
    if (open) return;
    open = true;
    bFrom = i;
    aFrom = j;
  };
  while (i < bEnd && j < aEnd) {
    if (b[i] == a[j]) {
      close();
      ++i, ++j;
      continue;
    }
    change();
    // Where two lines differ, the nearer place at which one side meets the other again is taken,
    // an insertion when both are equally far. Lines P, Q against X, P, R: P is found one line on,
    // so X is an insertion; then neither Q nor R is found and Q was replaced by R. The result is a
    // correct set of changes, not necessarily the smallest.
    const std::size_t ja = NextAt(inA, b[i], j, aEnd);
    const std::size_t ib = NextAt(inB, a[j], i, bEnd);
    if (ja != std::string::npos && (ib == std::string::npos || ja - j <= ib - i)) {
      j = ja;  // lines inserted
    } else if (ib != std::string::npos) {
      i = ib;  // lines removed
    } else {
      ++i, ++j;  // a line replaced
    }
  }
  // One side has run out: what is left of the other was removed from the end or added there, and
  // joins a change that is still open.
  if (i < bEnd || j < aEnd) {
    change();
    i = bEnd;
    j = aEnd;
  }
  close();
  return hunks;
}

// How many bytes, at most limit, a and b begin with alike (from their ends: end with).
std::size_t SameBytes(std::string_view a, std::string_view b, std::size_t limit, bool fromEnd) {
  // Whole blocks are compared first, which is quick for long equal texts; the loop over single
  // bytes then finds the exact place within the last block. limit must not exceed the length of
  // either text, since nothing else keeps the reads inside.
  constexpr std::size_t kBlock = 256;
  const auto at = [&](std::string_view text, std::size_t n, std::size_t length) {
    return fromEnd ? text.data() + text.size() - n - length : text.data() + n;
  };
  std::size_t same = 0;
  while (same + kBlock <= limit && std::memcmp(at(a, same, kBlock), at(b, same, kBlock), kBlock) == 0) {
    same += kBlock;
  }
  while (same < limit && *at(a, same, 1) == *at(b, same, 1)) ++same;
  return same;
}

// Whether a line of text begins at at (0 < at <= size): after an LF, or after a CR
// that no LF follows.
bool LineBeginsAt(std::string_view text, std::size_t at) {
  // Reads the byte before at, so at must not be 0. For a CR it also needs the byte at at, which is
  // why DiffBytes makes sure that this byte is equal in both texts.
  return text[at - 1] == '\n' || (text[at - 1] == '\r' && (at == text.size() || text[at] != '\n'));
}

}  // namespace

std::vector<RecordedHunk> DiffBytes(std::string_view before, std::string_view after) {
  // The lines both begin and end with, found by bytes, are left out of the comparison
  // of lines, which would pass over them alike: only where a line's bytes and those
  // that decide where it ends lie in both, and the end's lines not in the beginning's.
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t same = SameBytes(before, after, shorter, false);
  std::size_t from = 0;  // the first line not left out
  // The search starts one byte before the end of the equal part, so that the byte at at is shared
  // too. In "a\r\nb" and "a\rb" two bytes are equal, but a line begins at 2 only in the second, so
  // position 2 must not be used.
  for (std::size_t at = same > 0 ? same - 1 : 0; at > 0; --at) {
    if (LineBeginsAt(before, at)) {
      from = at;
      break;
    }
  }
  // The limit keeps the equal end from reaching into the equal beginning. From "x\ny\n" to
  // "x\ny\nz\n" the beginning takes all four bytes of the shorter text, so nothing is left for the
  // end; from becomes 2, and the hunk is "z\n" put in at offset 4.
  const std::size_t tail = SameBytes(before, after, shorter - same, true);  // both end with
  std::size_t cut = 0;  // the bytes of the last lines left out
  for (std::size_t kept = tail; kept > 0; --kept) {
    const std::size_t at = before.size() - (kept - 1);
    // Looks for a line start with the byte before it still in the equal end, so the line is
    // bounded alike in both texts. A cut of 0 leaves nothing out.
    if (kept - 1 == 0 || LineBeginsAt(before, at)) {
      cut = kept - 1;
      break;
    }
  }
  auto hunks = DiffLines(before.substr(from, before.size() - cut - from),
                         after.substr(from, after.size() - cut - from));
  // DiffLines counted from the first line it was given; the bytes left out before it are added
  // again.
  for (auto& h : hunks) h.offset += from;
  // Where the ends differ only by a line's tail, the last hunk covers it (a line
  // without ending that gained one).
  if (hunks.empty() && before != after) {
    hunks.push_back({0, std::string(before), std::string(after)});
  }
  return hunks;
}

std::optional<std::string> UndoHunks(std::string_view after,
                                     const std::vector<RecordedHunk>& hunks) {
  // The size of the result (wrapping arithmetic: each step may shrink it for a while).
  std::size_t size = after.size();
  for (const auto& h : hunks) size = size - h.after.size() + h.before.size();
  // A wrapped size would be a huge number and the reserve would throw. With 0 the loop runs and
  // reports the hunk that does not fit as nullopt.
  if (size > after.size() + (std::size_t{1} << 32)) size = 0;  // hunks that do not fit
  std::string out;
  out.reserve(size);
  std::uint64_t pos = 0;
  for (const auto& h : hunks) {
    // The hunks must come in rising order without overlap, lie inside after and match its bytes
    // there. When one does not, after is not the version the install left, and nothing is
    // returned. With the hunk "z\n" for "" at offset 4, "x\ny\nz\n" becomes "x\ny\n".
    if (h.offset < pos || h.offset + h.after.size() > after.size() ||
        after.substr(h.offset, h.after.size()) != h.after) {
      return std::nullopt;
    }
    out.append(after.substr(pos, h.offset - pos));
    out += h.before;
    pos = h.offset + h.after.size();
  }
  out.append(after.substr(pos));
  return out;
}

// The result of UndoHunks without building the text: the unchanged stretches are views of after,
// so after must outlive the pieces. Only the bytes that the hunks bring back are copied, into
// owned.
std::optional<UndonePieces> UndoHunkPieces(std::string_view after,
                                           const std::vector<RecordedHunk>& hunks) {
  UndonePieces out;
  std::size_t ownedSize = 0;
  for (const auto& h : hunks) ownedSize += h.before.size();
  // Kept behind a pointer so that returning or moving the result does not move the string: a short
  // string holds its bytes within itself, and views of them would be left behind.
  out.owned = std::make_unique<std::string>();
  out.owned->reserve(ownedSize);  // no reallocation below: the views stay valid
  std::uint64_t pos = 0;
  const auto take = [&](std::string_view piece) {
    if (piece.empty()) return;
    out.pieces.push_back(piece);
    out.size += piece.size();
  };
  for (const auto& h : hunks) {
    if (h.offset < pos || h.offset + h.after.size() > after.size() ||
        after.substr(h.offset, h.after.size()) != h.after) {
      return std::nullopt;
    }
    take(after.substr(pos, h.offset - pos));
    const std::size_t at = out.owned->size();
    out.owned->append(h.before);
    take(std::string_view(*out.owned).substr(at));
    pos = h.offset + h.after.size();
  }
  take(after.substr(pos));
  return out;
}

bool SameMember(const RecordedMember& a, const RecordedMember& b) {
  return EqualsIgnoringCase(a.archive, b.archive) && EqualsIgnoringCase(a.member, b.member);
}

namespace {

// Whether key=value of a and of b are equal but for letter case, without making either.
bool SameLineIgnoringCase(const RecordedEditView& a, const RecordedEditView& b) {
  // The lengths may be divided differently between key and value: key "a" with value "b=c" and key
  // "a=b" with value "c" both stand for "a=b=c" and are equal. So the joined text is compared, not
  // the fields.
  if (a.key.size() + a.value.size() != b.key.size() + b.value.size()) return false;
  const auto at = [](const RecordedEditView& e, std::size_t i) {
    return i < e.key.size() ? e.key[i] : i == e.key.size() ? '=' : e.value[i - e.key.size() - 1];
  };
  const std::size_t n = a.key.size() + 1 + a.value.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (LowerAscii(at(a, i)) != LowerAscii(at(b, i))) return false;
  }
  return true;
}

}  // namespace

// Decides whether a later change takes over an earlier one. Two sets of a key are the same thing
// whatever their values; an appended line is the same only with the same value, since a key may
// have several lines. Hence this is no equivalence: sets of k to 1 and to 2 match, but the line
// k=1 matches only the first.
bool SameThing(const RecordedEditView& a, const RecordedEditView& b) {
  using K = RecordedEdit::Kind;
  if (a.kind != b.kind) {
    // A set of a key to a value and the line key=value appended.
    const bool keyAndLine =
        (a.kind == K::Key && b.kind == K::Line) || (a.kind == K::Line && b.kind == K::Key);
    return keyAndLine && EqualsIgnoringCase(a.section, b.section) &&
           EqualsIgnoringCase(TrimSpaces(a.key), TrimSpaces(b.key)) &&
           EqualsIgnoringCase(TrimSpaces(a.value), TrimSpaces(b.value));
  }
  switch (a.kind) {
    case K::Key:
      return EqualsIgnoringCase(a.section, b.section) &&
             EqualsIgnoringCase(TrimSpaces(a.key), TrimSpaces(b.key));
    case K::Line:
      return EqualsIgnoringCase(a.section, b.section) && SameLineIgnoringCase(a, b);
    case K::Section:
    case K::Placeholder:
      return EqualsIgnoringCase(a.section, b.section);
    case K::ContentId:
      return EqualsIgnoringCase(a.key, b.key);
  }
  return false;
}

namespace {

// Orders the records that changed one member by following from, and returns them bottom first. An
// empty result means that no record has the member, or that top names none which does; nullopt
// means that the records do not form one stack. The layers point into records, which must not be
// resized while they are used.
template <typename Layer, typename Records>
std::optional<std::vector<Layer>> LayersOf(Records& records, const RecordedMember& member,
                                           std::string_view top) {
  std::vector<Layer> all;
  for (auto& r : records) {
    for (auto& m : r.members) {
      if (SameMember(m, member)) {
        all.push_back({&r, &m});
        break;
      }
    }
  }
  std::vector<Layer> layers;
  if (all.empty()) return layers;
  std::unordered_map<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < all.size(); ++i) byName[LowerAscii(all[i].record->package)] = i;
  std::size_t at = all.size();
  if (!top.empty()) {
    const auto it = byName.find(LowerAscii(top));
    if (it == byName.end()) return layers;
    at = it->second;
  } else {
    // Without a given top, the top is the one layer that no other names in from. With A, B from A
    // and C from B, the names A and B are marked and C remains.
    std::vector<bool> named(all.size(), false);
    for (const auto& layer : all) {
      const auto it = byName.find(LowerAscii(layer.member->from));
      if (it != byName.end()) named[it->second] = true;
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (named[i]) continue;
      if (at != all.size()) return std::nullopt;  // two tops
      at = i;
    }
    if (at == all.size()) return std::nullopt;  // a loop
  }
  std::vector<bool> seen(all.size(), false);
  while (true) {
    if (seen[at]) return std::nullopt;
    seen[at] = true;
    layers.push_back(all[at]);
    const auto it = byName.find(LowerAscii(all[at].member->from));
    // The bottom is reached when from is empty or names a package that has no record of this
    // member.
    if (all[at].member->from.empty() || it == byName.end()) break;
    at = it->second;
  }
  std::reverse(layers.begin(), layers.end());
  return layers;
}

}  // namespace

std::optional<std::vector<MemberLayer>> MemberLayers(std::vector<InstallRecord>& records,
                                                     const RecordedMember& member,
                                                     std::string_view top) {
  return LayersOf<MemberLayer>(records, member, top);
}

std::optional<std::vector<ConstMemberLayer>> MemberLayers(const std::vector<InstallRecord>& records,
                                                          const RecordedMember& member,
                                                          std::string_view top) {
  return LayersOf<ConstMemberLayer>(records, member, top);
}

// Applies change to each version of a member, from the current bytes down to those before the
// first install, and writes the stack anew to match. Returns the numbers of the records changed,
// bottom first. nullopt, with the records untouched, when the stack is broken, a size or CRC-32
// does not agree, or change refuses a version.
std::optional<std::vector<std::size_t>> RewriteVersions(
    std::vector<InstallRecord>& records, const RecordedMember& member, std::string_view current,
    const std::function<std::optional<std::string>(std::string_view version)>& change) {
  const auto layers = MemberLayers(records, member);
  if (!layers) return std::nullopt;
  // Down the stack, one version and its new form at a time; nothing is changed until
  // every layer has given back the version below it.
  struct Rewritten {
    std::uint64_t sizeBefore = 0, sizeAfter = 0;
    std::uint32_t crcBefore = 0, crcAfter = 0;
    std::vector<RecordedHunk> hunks;
  };
  std::vector<Rewritten> rewritten(layers->size());
  std::string after(current);
  std::optional<std::string> newAfter = change(after);
  if (!newAfter) return std::nullopt;
  for (std::size_t i = layers->size(); i-- > 0;) {
    const RecordedMember& layer = *(*layers)[i].member;
    // The bytes must be the very ones this layer left; on bytes changed since, the hunks would not
    // lead back to the earlier version.
    if (after.size() != layer.sizeAfter || Crc32(after) != layer.crcAfter) return std::nullopt;
    auto before = UndoHunks(after, layer.hunks);
    if (!before || before->size() != layer.sizeBefore || Crc32(*before) != layer.crcBefore) {
      return std::nullopt;
    }
    auto newBefore = change(*before);
    if (!newBefore) return std::nullopt;
    rewritten[i] = {newBefore->size(), newAfter->size(), Crc32(*newBefore), Crc32(*newAfter),
                    DiffBytes(*newBefore, *newAfter)};
    // The version before this layer is the version after the one below. Passing the new form on
    // too means change runs once for each version, and neighbouring layers agree on size and
    // CRC-32.
    after = std::move(*before);
    newAfter = std::move(newBefore);
  }
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < layers->size(); ++i) {
    RecordedMember& layer = *(*layers)[i].member;
    Rewritten& r = rewritten[i];
    layer.sizeBefore = r.sizeBefore;
    layer.sizeAfter = r.sizeAfter;
    layer.crcBefore = r.crcBefore;
    layer.crcAfter = r.crcAfter;
    layer.hunks = std::move(r.hunks);
    // The layer points into the vector, so the distance from its start is the record's number.
    changed.push_back(static_cast<std::size_t>((*layers)[i].record - records.data()));
  }
  return changed;
}

namespace {

// Sets from of each edit to the package whose change of the same thing was on top before this
// member's install. Old names are cleared first, so an edit that finds no earlier owner ends with
// none. layers must be bottom first, as it is searched from its end.
template <typename Layer>
void NoteOwners(RecordedMember& member, const std::vector<Layer>& layers) {
  for (auto& edit : member.edits) edit.from.clear();
  if (member.compact) member.compact->ClearFroms();
  for (std::size_t i = 0; i < member.EditCount(); ++i) {
    const RecordedEditView edit = member.Edit(i);
    // A placeholder is not taken over from anyone, so its from stays empty.
    if (edit.kind == RecordedEdit::Kind::Placeholder) continue;
    bool found = false;
    for (auto it = layers.rbegin(); it != layers.rend() && !found; ++it) {
      const RecordedMember& below = *it->member;
      for (std::size_t j = 0; j < below.EditCount() && !found; ++j) {
        const RecordedEditView e = below.Edit(j);
        if (e.Changed() && SameThing(e, edit)) {
          // edit is a view of the member, and this call may move the text its from points to;
          // found ends the loops, so the view is not read again.
          member.SetEditFrom(i, it->record->package);
          found = true;
        }
      }
    }
  }
}

}  // namespace

void NoteEditOwners(RecordedMember& member, const std::vector<MemberLayer>& layers) {
  NoteOwners(member, layers);
}

void NoteEditOwners(RecordedMember& member, const std::vector<ConstMemberLayer>& layers) {
  NoteOwners(member, layers);
}

std::string ArchiveShortName(std::string_view archive) {
  const std::size_t slash = archive.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? archive : archive.substr(slash + 1));
}

namespace {

std::string KeyOf(const RecordedEdit& e) {
  return e.kind == RecordedEdit::Kind::ContentId ? e.key : e.key;
}
std::string SectionOf(const RecordedEdit& e) {
  return e.kind == RecordedEdit::Kind::ContentId ? std::string(kContentIds) : e.section;
}

std::string Describe(const RecordedAsset& a) {
  std::string line = "asset\t" + Shown(a.name) + "\t" + std::string(SourceWord(a.source)) + ", " +
                     std::to_string(a.size) + " bytes, CRC-32 " + Hex32(a.crc) + ", ";
  line += a.replaced ? "replaced an asset (kept as " + Shown(a.kept) + ")" : "created";
  if (!a.from.empty()) line += ", taken over from " + Shown(a.from);
  return line;
}

// One line for the person. Fields from the record go through Shown, so that they cannot add lines
// or TABs of their own. For a key, a line or an ID the name has the form
// ARCHIVE:MEMBER:SECTION:KEY that ParseThing reads.
std::string Describe(const RecordedMember& m, const RecordedEdit& e) {
  using B = RecordedEdit::Before;
  using K = RecordedEdit::Kind;
  const std::string where =
      Shown(ArchiveShortName(m.archive)) + ":" + Shown(m.member) + ":" + Shown(SectionOf(e));
  const std::string key = Shown(e.key);
  const std::string value = Shown(e.value);
  std::string line;
  switch (e.kind) {
    case K::Key:
      line = "key\t" + where + ":" + key + "\t= " + value + ", " +
             (e.before == B::Held         ? "was " + Shown(e.old)
              : e.before == B::NewSection ? std::string("new, in a new section")
                                          : std::string("new"));
      break;
    case K::Line:
      line = "line\t" + where + ":" + key + "\t" + key + "=" + value + ", " +
             (e.before == B::Present      ? "was there already"
              : e.before == B::NewSection ? "added, in a new section"
                                          : "added");
      break;
    case K::Section:
      line =
          "section\t" + where + "\t" + (e.before == B::Present ? "was there already" : "created");
      break;
    case K::Placeholder:
      line = "section\t" + where + "\t1=1 written into the empty section";
      break;
    case K::ContentId:
      line = "id\t" + where + ":" + key + "\t" +
             (e.before == B::Held ? "was there already with " + Shown(e.old) : "new, ID " + value);
      break;
  }
  if (!e.from.empty()) line += ", taken over from " + Shown(e.from);
  return line;
}

// "ARCHIVE:MEMBER:SECTION:KEY" split at its colons; the section may hold colons, so
// the archive and member are the first two, the key the last.
struct ThingName {
  std::string archive, member, section, key;
};

// "arc:m.ini:A:B:k" gives archive "arc", member "m.ini", section "A:B" and key "k". With fewer
// than three colons the result is nullopt, and OwnersOf takes the text for the name of an asset.
// An archive, member or key that holds a colon itself cannot be named this way.
std::optional<ThingName> ParseThing(std::string_view thing) {
  const std::size_t first = thing.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = thing.find(':', first + 1);
  const std::size_t last = thing.rfind(':');
  if (second == std::string_view::npos || last == second) return std::nullopt;
  return ThingName{std::string(thing.substr(0, first)),
                   std::string(thing.substr(first + 1, second - first - 1)),
                   std::string(thing.substr(second + 1, last - second - 1)),
                   std::string(thing.substr(last + 1))};
}

}  // namespace

namespace {

// The archive may be given by its file name alone or by the whole name in the record.
bool Names(const ThingName& name, const RecordedMember& m) {
  return (EqualsIgnoringCase(ArchiveShortName(m.archive), name.archive) ||
          EqualsIgnoringCase(m.archive, name.archive)) &&
         EqualsIgnoringCase(m.member, name.member);
}

// A section itself is asked for with an empty key, as in "arc:m.ini:S:"; other edits must match by
// key, without the spaces around it. A placeholder cannot be asked for.
bool Names(const ThingName& name, const RecordedEdit& e) {
  if (e.kind == RecordedEdit::Kind::Placeholder) return false;
  if (!EqualsIgnoringCase(SectionOf(e), name.section)) return false;
  if (e.kind == RecordedEdit::Kind::Section) return name.key.empty();
  return EqualsIgnoringCase(TrimSpaces(KeyOf(e)), TrimSpaces(name.key));
}

// The owners of the thing on one member's versions (bottom first): from the top down,
// each change of the thing that no version above it changed again.
void OwnersOn(const std::vector<ConstMemberLayer>& layers, const ThingName& name,
              std::vector<std::string>& owners) {
  std::vector<const RecordedEdit*> above;
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    // Only changes of versions above may hide an edit. Those that this version adds to above lie
    // at or beyond claimed, so two edits of one install that touch the same thing are both listed.
    const std::size_t claimed = above.size();
    // Looks at the owned edits alone; those in compact are seen only after OwnCompact has moved
    // them.
    for (const auto& e : it->member->edits) {
      if (!e.Changed() || !Names(name, e)) continue;
      bool taken = false;
      for (std::size_t i = 0; i < claimed && !taken; ++i) taken = SameThing(*above[i], e);
      if (taken) continue;
      owners.push_back(Shown(it->record->package) + "\t" + Describe(*it->member, e));
      above.push_back(&e);
    }
  }
}

}  // namespace

std::vector<std::string> OwnersOf(const std::vector<InstallRecord>& records,
                                  std::string_view thing) {
  std::vector<std::string> owners;
  const auto name = ParseThing(thing);
  if (!name) {
    // An asset: each version that no other record's version of it was put over.
    std::vector<std::string> under;
    for (const auto& r : records) {
      for (const auto& a : r.assets) {
        if (EqualsIgnoringCase(a.name, thing) && !a.from.empty())
          under.push_back(LowerAscii(a.from));
      }
    }
    // Sorted for the binary search below. If B took the asset over from A, under holds "a", record
    // A is passed over and B is the one owner shown.
    std::sort(under.begin(), under.end());
    for (const auto& r : records) {
      if (std::binary_search(under.begin(), under.end(), LowerAscii(r.package))) continue;
      for (const auto& a : r.assets) {
        if (EqualsIgnoringCase(a.name, thing)) {
          owners.push_back(Shown(r.package) + "\t" + Describe(a));
        }
      }
    }
    return owners;
  }
  // Each member of that name, along its versions.
  std::vector<const RecordedMember*> done;
  for (const auto& r : records) {
    for (const auto& m : r.members) {
      if (!Names(*name, m)) continue;
      bool seen = false;
      // A member that several records changed is handled once, along its whole stack; otherwise
      // its owners would be listed again for each record.
      for (const auto* d : done) seen = seen || SameMember(*d, m);
      if (seen) continue;
      done.push_back(&m);
      // The records are const here, which picks the overload with const layers. The edits noted as
      // owners point into them.
      if (const auto layers = MemberLayers(records, m)) {
        OwnersOn(*layers, *name, owners);
        continue;
      }
      // Versions that are not one stack: every record on its own.
      for (const auto& other : records) {
        for (const auto& om : other.members) {
          if (SameMember(om, m)) OwnersOn({{&other, &om}}, *name, owners);
        }
      }
    }
  }
  return owners;
}

// Text for the person, not for ParseRecord: assets first, then each member with its sizes and
// checks, followed by its owned edits. Hunks and apply lines are not shown.
std::string DescribeRecord(const InstallRecord& record) {
  std::string text;
  for (const auto& a : record.assets) text += Describe(a) + "\n";
  for (const auto& m : record.members) {
    text += "member\t" + Shown(ArchiveShortName(m.archive)) + ":" + Shown(m.member) + "\t" +
            std::to_string(m.sizeBefore) + " bytes (CRC-32 " + Hex32(m.crcBefore) + ") became " +
            std::to_string(m.sizeAfter) + " bytes (CRC-32 " + Hex32(m.crcAfter) + ")";
    if (!m.from.empty()) text += ", after " + Shown(m.from);
    text += "\n";
    for (const auto& e : m.edits) text += Describe(m, e) + "\n";
  }
  return text;
}

// Tells whether r lies over package in some asset, member or edit, so that its from names need
// care when package goes. package must not be empty: an empty from, which means no earlier owner,
// would match it.
bool NamesAsFrom(const InstallRecord& r, std::string_view package) {
  for (const auto& a : r.assets) {
    if (EqualsIgnoringCase(a.from, package)) return true;
  }
  for (const auto& m : r.members) {
    if (EqualsIgnoringCase(m.from, package)) return true;
    for (const auto& e : m.edits) {
      if (EqualsIgnoringCase(e.from, package)) return true;
    }
  }
  return false;
}

}  // namespace orvane
