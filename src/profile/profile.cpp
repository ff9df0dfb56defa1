#include "profile/profile.h"

#include "base/text.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace orvane {
namespace {

constexpr std::size_t kMaxValue = kMaxIniValue;
constexpr std::string_view kCrLf = "\r\n";

enum class Ending { kNone, kCrLf, kLf, kCr, kNul };

// One line as byte offsets into the file: [begin, contentEnd) is its text,
// [contentEnd, end) its line ending.
struct Line {
  std::size_t begin = 0;
  std::size_t contentEnd = 0;
  std::size_t end = 0;
  Ending ending = Ending::kNone;
};

// Walks the lines of a file in one pass.
class LineCursor {
 public:
  explicit LineCursor(std::string_view bytes) : bytes_(bytes), body_(bytes.size()) {
    // A run of NULs at the very end is the last line's ending.
    while (body_ > 0 && bytes_[body_ - 1] == '\0') --body_;
    nextCr_ = Find('\r');
    nextLf_ = Find('\n');
  }

  bool Next(Line& line) {
    if (done_) return false;
    if (pos_ < body_) {
      const std::size_t i = std::min(NextOf('\r', nextCr_), NextOf('\n', nextLf_));
      if (i >= body_) {
        line = {pos_, body_, bytes_.size(), body_ < bytes_.size() ? Ending::kNul : Ending::kNone};
        done_ = true;
      } else if (bytes_[i] == '\r' && i + 1 < body_ && bytes_[i + 1] == '\n') {
        line = {pos_, i, i + 2, Ending::kCrLf};
      } else {
        line = {pos_, i, i + 1, bytes_[i] == '\r' ? Ending::kCr : Ending::kLf};
      }
      pos_ = line.end;
      return true;
    }
    done_ = true;
    if (body_ < bytes_.size()) {
      line = {body_, body_, bytes_.size(), Ending::kNul};
      return true;
    }
    return false;
  }

 private:
  std::size_t Find(char c) const {
    if (pos_ == body_) return body_;
    const void* hit = std::memchr(bytes_.data() + pos_, c, body_ - pos_);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - bytes_.data()) : body_;
  }

  // The next c at or after pos_, remembered so that each byte is searched once.
  std::size_t NextOf(char c, std::size_t& cached) const {
    if (cached < pos_) cached = Find(c);
    return cached;
  }

  std::string_view bytes_;
  std::size_t body_;
  std::size_t pos_ = 0;
  std::size_t nextCr_;
  std::size_t nextLf_;
  bool done_ = false;
};

// kGone: a line an edit took out of a section cut into lines; it has no bytes.
enum class Kind : std::uint8_t { kBlank, kComment, kHeader, kEntry, kGone };

// A parsed line: its text as a read sees it (no line ending, no NULs) and its kind.
class LineText {
 public:
  void Parse(std::string_view bytes, const Line& line) {
    const std::string_view content = bytes.substr(line.begin, line.contentEnd - line.begin);
    if (content.find('\0') == std::string_view::npos) {
      text_ = content;
    } else {
      scratch_.clear();
      for (char c : content) {
        if (c != '\0') scratch_.push_back(c);
      }
      text_ = scratch_;
    }
    const std::size_t first = text_.find_first_not_of(" \t\v");
    if (first == std::string_view::npos) {
      kind_ = Kind::kBlank;
    } else if (text_[first] == '[') {
      kind_ = Kind::kHeader;
    } else if (text_[first] == ';') {
      kind_ = Kind::kComment;
    } else {
      kind_ = Kind::kEntry;
    }
  }

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::string scratch_;
  Kind kind_ = Kind::kBlank;
};

// The name of a header line: from after "[" to the first "]" (or the end), trimmed.
std::string_view HeaderName(std::string_view text) {
  std::string_view name = text.substr(text.find('[') + 1);
  name = name.substr(0, name.find(']'));
  return TrimIniBlanks(name);
}

bool IsSectionHeader(const LineText& line, std::string_view section) {
  return line.kind() == Kind::kHeader && EqualsIgnoringCase(HeaderName(line.text()), section);
}

// The key of an entry; none for a line without "=".
std::optional<std::string_view> EntryKey(std::string_view text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return TrimIniBlanks(text.substr(0, eq));
}

std::string_view EntryValue(std::string_view text) {
  return TrimIniBlanks(text.substr(text.find('=') + 1));
}

std::string_view StripQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The lines of the first section named section: its header and the lines up to the
// next header, each with its kind.
struct SectionLines {
  Line header;
  std::vector<std::pair<Line, Kind>> body;
  std::size_t end = 0;  // offset just past the section
};

std::optional<SectionLines> FindSection(std::string_view bytes, std::string_view section) {
  LineCursor cursor(bytes);
  LineText text;
  Line line;
  while (cursor.Next(line)) {
    text.Parse(bytes, line);
    if (!IsSectionHeader(text, section)) continue;
    SectionLines found{line, {}, line.end};
    while (cursor.Next(line)) {
      text.Parse(bytes, line);
      if (text.kind() == Kind::kHeader) break;
      found.body.emplace_back(line, text.kind());
      found.end = line.end;
    }
    return found;
  }
  return std::nullopt;
}

std::string Splice(std::string_view bytes, std::size_t from, std::size_t to, std::string_view first,
                   std::string_view second = {}) {
  std::string out;
  out.reserve(bytes.size() - (to - from) + first.size() + second.size());
  out.append(bytes.substr(0, from));
  out.append(first);
  out.append(second);
  out.append(bytes.substr(to));
  return out;
}

// Puts block after line; a last line without a real line ending gets CRLF first.
std::string InsertAfter(std::string_view bytes, const Line& line, std::string_view block) {
  if (line.ending == Ending::kNone || line.ending == Ending::kNul) {
    return Splice(bytes, line.contentEnd, line.end, kCrLf, block);
  }
  return Splice(bytes, line.end, line.end, block);
}

// Puts block at the end of the file, on a line of its own.
std::string Append(std::string_view bytes, std::string_view block) {
  std::size_t body = bytes.size();
  while (body > 0 && bytes[body - 1] == '\0') --body;
  if (body < bytes.size()) return Splice(bytes, body, bytes.size(), kCrLf, block);
  if (!bytes.empty() && bytes.back() != '\n') return Splice(bytes, body, body, kCrLf, block);
  return Splice(bytes, body, body, block);
}

std::string NewSection(std::string_view section, std::string_view lines) {
  std::string block;
  block.reserve(section.size() + lines.size() + 4);
  block.append("[").append(section).append("]").append(kCrLf).append(lines);
  return block;
}

std::string ReadIfExists(const Path& fileName) {
  return FileExists(fileName) ? ReadFile(fileName) : std::string();
}

// Calls visit with the text of each entry line of the first section named section,
// in file order, until visit returns false.
template <typename Visit>
void VisitEntries(std::string_view text, std::string_view section, Visit visit) {
  LineCursor cursor(text);
  LineText parsed;
  Line line;
  bool inSection = false;
  while (cursor.Next(line)) {
    parsed.Parse(text, line);
    if (parsed.kind() == Kind::kHeader) {
      if (inSection) return;
      inSection = IsSectionHeader(parsed, section);
      continue;
    }
    if (inSection && parsed.kind() == Kind::kEntry && !visit(parsed.text())) return;
  }
}

}  // namespace

std::string ReadIniStringIn(std::string_view text, std::string_view section, std::string_view key,
                            bool zeroFlag) {
  key = TrimSpaces(key);
  std::string result;
  VisitEntries(text, TrimSpaces(section), [&](std::string_view entry) {
    const auto entryKey = EntryKey(entry);
    if (!entryKey || !EqualsIgnoringCase(*entryKey, key)) return true;
    result = StripQuotes(EntryValue(entry)).substr(0, kMaxValue);
    return false;
  });
  if (result.empty() && zeroFlag) return "0";
  return result;
}

std::string ReadIniSectionIn(std::string_view text, std::string_view section) {
  std::string result;
  bool first = true;
  VisitEntries(text, TrimSpaces(section), [&](std::string_view entry) {
    if (!first) result.push_back('\0');
    result.append(TrimIniBlanks(entry));
    first = false;
    return true;
  });
  return result;
}

std::string WithIniString(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value) {
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  const auto found = FindSection(text, section);
  if (!found) {
    std::string lines;
    lines.append(key).append("=").append(value).append(kCrLf);
    return Append(text, NewSection(section, lines));
  }
  const Line* lastEntry = nullptr;
  LineText parsed;
  for (const auto& [line, kind] : found->body) {
    if (kind != Kind::kEntry) continue;
    lastEntry = &line;
    parsed.Parse(text, line);
    const auto entryKey = EntryKey(parsed.text());
    if (entryKey && EqualsIgnoringCase(*entryKey, key)) {
      std::string replaced;
      replaced.append(*entryKey).append("=").append(value).append(kCrLf);
      return Splice(text, line.begin, line.end, replaced);
    }
  }
  std::string added;
  added.append(key).append("=").append(value).append(kCrLf);
  return InsertAfter(text, lastEntry ? *lastEntry : found->header, added);
}

std::string WithIniSection(std::string_view text, std::string_view section,
                           std::string_view sectionText) {
  section = TrimSpaces(section);
  std::string block;
  if (!sectionText.empty()) {
    block.reserve(sectionText.size() + 2);
    std::size_t pos = 0;
    for (;;) {
      const std::size_t nul = sectionText.find('\0', pos);
      block.append(sectionText.substr(pos, nul - pos)).append(kCrLf);
      if (nul == std::string_view::npos) break;
      pos = nul + 1;
    }
  }
  const auto found = FindSection(text, section);
  if (!found) return Append(text, NewSection(section, block));

  std::size_t firstEntry = 0;
  while (firstEntry < found->body.size() && found->body[firstEntry].second != Kind::kEntry) {
    ++firstEntry;
  }
  if (firstEntry == found->body.size()) return InsertAfter(text, found->header, block);

  // The new lines stand where the first entry stood; the section's other lines keep
  // their bytes and their order after them.
  std::string out;
  out.reserve(text.size() + block.size());
  out.append(text.substr(0, found->body[firstEntry].first.begin));
  out.append(block);
  for (std::size_t i = firstEntry + 1; i < found->body.size(); ++i) {
    const auto& [line, kind] = found->body[i];
    if (kind == Kind::kEntry) continue;
    // An empty LF line that now follows a lone CR would merge with it into one CRLF
    // and vanish; it keeps its place with a CR of its own.
    if (!out.empty() && out.back() == '\r' && text[line.begin] == '\n') out.push_back('\r');
    out.append(text.substr(line.begin, line.end - line.begin));
  }
  out.append(text.substr(found->end));
  return out;
}

namespace {

// FNV-1a of the name's bytes with ASCII letters lowered.
std::size_t HashIgnoringCase(std::string_view name) {
  std::size_t hash = 1469598103934665603ULL;  // FNV-1a
  for (const char c : name)
    hash = (hash ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ULL;
  return hash;
}

}  // namespace

std::size_t IniDocument::NoCase::operator()(std::string_view name) const {
  return HashIgnoringCase(name);
}

bool IniDocument::NoCase::operator()(std::string_view a, std::string_view b) const {
  return EqualsIgnoringCase(a, b);
}

std::size_t IniIndex::NoCaseHash::operator()(std::string_view name) const {
  return HashIgnoringCase(name);
}

bool IniIndex::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  return EqualsIgnoringCase(a, b);
}

std::size_t IniIndex::Values::Slot(std::string_view key) const {
  std::size_t hash = NoCaseHash{}(key);
  hash ^= hash >> 29;  // the table takes the low bits, which FNV mixes least
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots_[i] == kEmpty || NoCaseEqual{}(entries_[slots_[i]].key, key)) return i;
  }
}

void IniIndex::Values::Add(std::string_view key, std::string_view value) {
  if (slots_.size() < 2 * (entries_.size() + 1)) {
    slots_.assign(std::max<std::size_t>(16, 2 * slots_.size()), kEmpty);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      slots_[Slot(entries_[e].key)] = static_cast<std::uint32_t>(e);
    }
  }
  const std::size_t slot = Slot(key);
  if (slots_[slot] != kEmpty) return;
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
  entries_.push_back({key, value});
}

const std::string_view* IniIndex::Values::Find(std::string_view key) const {
  if (slots_.empty()) return nullptr;
  const std::uint32_t at = slots_[Slot(key)];
  return at == kEmpty ? nullptr : &entries_[at].value;
}

IniIndex::IniIndex(std::string_view text) {
  LineCursor cursor(text);
  LineText parsed;
  Line line;
  Section* current = nullptr;
  std::size_t start = 0;
  const auto close = [&](std::size_t at) {
    if (current) current->text = text.substr(start, at - start);
  };
  while (cursor.Next(line)) {
    parsed.Parse(text, line);
    std::string_view lineText = parsed.text();
    // A line whose NULs were taken out is kept: the index points into it.
    const std::less<const char*> before;
    if (before(lineText.data(), text.data()) ||
        !before(lineText.data(), text.data() + text.size())) {
      lineText = lines_.emplace_back(lineText);
    }
    if (parsed.kind() == Kind::kHeader) {
      close(line.begin);
      const auto [it, inserted] = sections_.try_emplace(HeaderName(lineText));
      current = inserted ? &it->second : nullptr;
      start = line.begin;
      continue;
    }
    if (current == nullptr || parsed.kind() != Kind::kEntry) continue;
    if (const auto key = EntryKey(lineText)) {
      current->values.Add(*key, StripQuotes(EntryValue(lineText)));
    }
  }
  close(text.size());
}

const IniIndex::Section* IniIndex::Find(std::string_view section) const {
  const auto it = sections_.find(TrimSpaces(section));
  return it == sections_.end() ? nullptr : &it->second;
}

std::string IniIndex::ReadString(std::string_view section, std::string_view key,
                                 bool zeroFlag) const {
  std::string result(ReadView(section, key));
  if (result.empty() && zeroFlag) return "0";
  return result;
}

std::string_view IniIndex::ReadView(std::string_view section, std::string_view key) const {
  if (const Section* found = Find(section)) {
    if (const auto* value = found->values.Find(TrimSpaces(key))) return value->substr(0, kMaxValue);
  }
  return {};
}

std::optional<std::size_t> IniIndex::CutLength(std::string_view section,
                                               std::string_view key) const {
  const Section* found = Find(section);
  if (!found) return std::nullopt;
  const auto* value = found->values.Find(TrimSpaces(key));
  if (!value || value->size() <= kMaxValue) return std::nullopt;
  return value->size();
}

std::string IniIndex::ReadSection(std::string_view section) const {
  const Section* found = Find(section);
  return found ? ReadIniSectionIn(found->text, section) : std::string();
}

namespace {

// The text cut before each header line: the lines before the first header, then
// one piece per section (its header and its lines).
std::vector<std::string_view> CutAtHeaders(std::string_view text) {
  std::vector<std::string_view> pieces;
  LineCursor cursor(text);
  LineText parsed;
  Line line;
  std::size_t start = 0;
  while (cursor.Next(line)) {
    parsed.Parse(text, line);
    if (parsed.kind() != Kind::kHeader) continue;
    pieces.emplace_back(text.substr(start, line.begin - start));
    start = line.begin;
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

}  // namespace

namespace {

// A line of a piece as a read sees it: its text (no line ending, no NULs) and kind.
void ParseLine(std::string_view bytes, LineText& parsed) {
  Line line{0, bytes.size(), bytes.size(), Ending::kNone};
  if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == kCrLf) {
    line = {0, bytes.size() - 2, bytes.size(), Ending::kCrLf};
  } else if (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) {
    line = {0, bytes.size() - 1, bytes.size(), bytes.back() == '\n' ? Ending::kLf : Ending::kCr};
  } else {
    while (line.contentEnd > 0 && bytes[line.contentEnd - 1] == '\0') --line.contentEnd;
    if (line.contentEnd < bytes.size()) line.ending = Ending::kNul;
  }
  parsed.Parse(bytes, line);
}

bool HasLineEnd(std::string_view bytes) {
  return !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
}

// An entry line as the rewrite of its section writes it: its text less its outer
// blanks and CR LF, nothing else.
bool IsWrittenForm(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != kCrLf) return false;
  const std::string_view text = bytes.substr(0, bytes.size() - 2);
  return text.find('\0') == std::string_view::npos && TrimIniBlanks(text) == text;
}

std::size_t LoweredHash(std::string_view text) { return IniDocument::NoCase()(text); }

// Lines of a section by a hash of what they hold: open addressing, at most half full,
// with linear probes. A slot holds a line (0, the header's, for none) and the low bits
// of the hash, its home; what the line holds is read from the line itself, so that an
// entry costs a few bytes. A hash may have many lines.
class LineTable {
 public:
  void Insert(std::size_t hash, std::uint32_t line) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = Low(hash) & mask;
    while (slots_[s].line != 0) s = (s + 1) & mask;
    slots_[s] = {Low(hash), line};
    ++count_;
  }
  // The first line of hash, in the probe order, for which match(line) holds; 0 for none.
  template <typename Match>
  std::uint32_t Find(std::size_t hash, Match match) const {
    const std::size_t s = SlotOf(hash, match);
    return s == kNoSlot ? 0 : slots_[s].line;
  }
  // Calls each(line) for every line of hash (and a few of other hashes).
  template <typename Each>
  void ForEach(std::size_t hash, Each each) const {
    SlotOf(hash, [&](std::uint32_t line) {
      each(line);
      return false;
    });
  }
  // Line `line` of hash becomes line `now`.
  void Set(std::size_t hash, std::uint32_t line, std::uint32_t now) {
    const std::size_t s = SlotOf(hash, [&](std::uint32_t l) { return l == line; });
    if (s != kNoSlot) slots_[s].line = now;
  }
  // Takes line `line` of hash out; the lines after it that probed past it move back.
  void Erase(std::size_t hash, std::uint32_t line) {
    std::size_t s = SlotOf(hash, [&](std::uint32_t l) { return l == line; });
    if (s == kNoSlot) return;
    const std::size_t mask = slots_.size() - 1;
    slots_[s] = {};
    --count_;
    for (std::size_t j = (s + 1) & mask; slots_[j].line != 0; j = (j + 1) & mask) {
      const std::size_t home = slots_[j].hash & mask;
      if (((j - home) & mask) >= ((j - s) & mask)) {
        slots_[s] = slots_[j];
        slots_[j] = {};
        s = j;
      }
    }
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t line = 0;
  };
  static constexpr std::size_t kNoSlot = std::string::npos;
  static std::uint32_t Low(std::size_t hash) { return static_cast<std::uint32_t>(hash); }

  template <typename Match>
  std::size_t SlotOf(std::size_t hash, Match match) const {
    if (slots_.empty()) return kNoSlot;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = Low(hash) & mask; slots_[s].line != 0; s = (s + 1) & mask) {
      if (slots_[s].hash == Low(hash) && match(slots_[s].line)) return s;
    }
    return kNoSlot;
  }
  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(slots_.size() * 2, 8));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.line == 0) continue;
      std::size_t s = slot.hash & mask;
      while (slots_[s].line != 0) s = (s + 1) & mask;
      slots_[s] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace

struct IniDocument::Lines {
  // Small: a section of many lines has one for each.
  struct Entry {
    Entry(std::string_view line, Kind lineKind)
        : data(line.data()), size(static_cast<std::uint32_t>(line.size())), kind(lineKind) {}
    std::string_view bytes() const { return {data, size}; }  // with its line ending
    const char* data;
    std::uint32_t size;
    Kind kind;
  };
  static constexpr std::size_t kNone = std::string::npos;

  void Cut(std::string_view text) {
    LineCursor cursor(text);
    Line line;
    LineText parsed;
    while (cursor.Next(line)) {
      const std::string_view bytes = text.substr(line.begin, line.end - line.begin);
      parsed.Parse(text, line);
      Add(lines.size(), bytes, parsed);
    }
  }

  // Puts bytes (parsed as parsed) at line i, indexing it when it is an entry.
  void Add(std::size_t i, std::string_view bytes, const LineText& parsed) {
    if (bytes.size() >= 1 && bytes.back() == '\r') loneCr = true;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), Entry{bytes, parsed.kind()});
    IndexEntry(i, bytes, parsed);
  }

  void IndexEntry(std::size_t i, std::string_view bytes, const LineText& parsed) {
    if (parsed.kind() != Kind::kEntry || i == 0) return;
    ++entries;
    if (lastEntry == kNone || i > lastEntry) lastEntry = i;
    if (auto key = EntryKey(parsed.text())) {
      // The key is a view of the line's bytes, which the lines keep; one read with its
      // NULs taken out has a copy.
      const std::less<const char*> before;
      if (before(key->data(), bytes.data()) ||
          before(bytes.data() + bytes.size(), key->data() + key->size())) {
        key = Keep(std::string(*key));
      }
      if (!AddKey(*key, static_cast<std::uint32_t>(i))) {
        laterKeys.emplace(*key, static_cast<std::uint32_t>(i));
      }
    }
    if (textsBuilt) texts.Insert(LoweredHash(TrimIniBlanks(parsed.text())), static_cast<std::uint32_t>(i));
  }

  // Takes entry line i out: it keeps its place with no bytes and is no longer indexed.
  void Remove(std::size_t i) {
    LineText parsed;
    ParseLine(lines[i].bytes(), parsed);
    if (textsBuilt) {
      texts.Erase(LoweredHash(TrimIniBlanks(parsed.text())), static_cast<std::uint32_t>(i));
    }
    if (const auto key = EntryKey(parsed.text())) {
      const std::string_view lowered = *key;
      const auto later = laterKeys.equal_range(lowered);
      auto next = later.second;  // the first of the key's later entries
      for (auto it = later.first; it != later.second; ++it) {
        if (next == later.second || it->second < next->second) next = it;
      }
      if (KeyLine(lowered) == i) {
        if (next != later.second) {
          keys.Set(NoCase()(lowered), static_cast<std::uint32_t>(i), next->second);
          laterKeys.erase(next);
        } else {
          keys.Erase(NoCase()(lowered), static_cast<std::uint32_t>(i));
        }
      } else {
        for (auto it = later.first; it != later.second; ++it) {
          if (it->second == i) {
            laterKeys.erase(it);
            break;
          }
        }
      }
    }
    lines[i] = Entry{std::string_view(), Kind::kGone};
    std::erase(unwritten, static_cast<std::uint32_t>(i));
    --entries;
    if (i == lastEntry) {
      lastEntry = kNone;
      for (std::size_t k = i; k-- > 1;) {
        if (lines[k].kind == Kind::kEntry) {
          lastEntry = k;
          break;
        }
      }
    }
    written = true;
  }

  // A line taken out (Remove) holds bytes again, parsed and indexed as new.
  void Revive(std::size_t i, std::string bytes) {
    const std::string_view kept = Keep(std::move(bytes));
    LineText parsed;
    ParseLine(kept, parsed);
    lines[i] = Entry{kept, parsed.kind()};
    IndexEntry(i, kept, parsed);
    NoteForm(i);
    written = true;
  }

  // A copy of bytes that lives as long as the lines: written lines' bytes are held in
  // blocks, many to a block, so that a line costs no allocation of its own.
  std::string_view Keep(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() > room) {
      // Blocks grow with the lines written, so that a section of few costs little, and
      // stay small, so that the room left in the last block of each of many costs little.
      block = std::min<std::size_t>(std::max<std::size_t>(block * 2, 256), std::size_t{1} << 12);
      const std::size_t size = std::max(block, bytes.size());
      owned.emplace_back(new char[size]);
      free = owned.back().get();
      room = size;
    }
    std::memcpy(free, bytes.data(), bytes.size());
    const std::string_view kept(free, bytes.size());
    free += bytes.size();
    room -= bytes.size();
    return kept;
  }

  // Puts the line bytes after line i; a line i without a line ending (the last of the
  // text) gets CR LF first, its NULs dropped.
  void InsertAfter(std::size_t i, std::string bytes) {
    if (!HasLineEnd(lines[i].bytes())) {
      std::string_view content = lines[i].bytes();
      while (!content.empty() && content.back() == '\0') content.remove_suffix(1);
      std::string ended(content);
      ended += kCrLf;
      Replace(i, std::move(ended));
    }
    const std::string_view kept = Keep(std::move(bytes));
    LineText parsed;
    ParseLine(kept, parsed);
    Add(i + 1, kept, parsed);
    NoteForm(i + 1);
    written = true;
  }

  // Line i's bytes become bytes (its kind and key stay those it had).
  void Replace(std::size_t i, std::string bytes) {
    LineText parsed;
    if (textsBuilt) {
      ParseLine(lines[i].bytes(), parsed);
      texts.Erase(LoweredHash(TrimIniBlanks(parsed.text())), static_cast<std::uint32_t>(i));
    }
    lines[i] = Entry(Keep(std::move(bytes)), lines[i].kind);
    if (textsBuilt) {
      ParseLine(lines[i].bytes(), parsed);
      texts.Insert(LoweredHash(TrimIniBlanks(parsed.text())), static_cast<std::uint32_t>(i));
    }
    NoteForm(i);
  }

  // Once the section has been rewritten whole, an entry that would not read back in the
  // rewrite's form is rewritten so at the next append.
  void NoteForm(std::size_t i) {
    if (normal && lines[i].kind == Kind::kEntry && !IsWrittenForm(lines[i].bytes())) {
      unwritten.push_back(static_cast<std::uint32_t>(i));
    }
  }

  std::optional<std::size_t> FindKey(std::string_view key) const {
    const std::uint32_t line = KeyLine(key);
    if (line == 0) return std::nullopt;
    return line;
  }

  std::string_view KeyOfLine(std::uint32_t line, LineText& parsed) const {
    ParseLine(lines[line].bytes(), parsed);
    return EntryKey(parsed.text()).value_or(std::string_view());
  }

  // The first entry of key, as the key table has it; 0 for none.
  std::uint32_t KeyLine(std::string_view key) const {
    LineText parsed;
    return keys.Find(NoCase()(key), [&](std::uint32_t line) {
      return EqualsIgnoringCase(KeyOfLine(line, parsed), key);
    });
  }

  // Notes line as key's first entry; false when the key has one already.
  bool AddKey(std::string_view key, std::uint32_t line) {
    if (KeyLine(key) != 0) return false;
    keys.Insert(NoCase()(key), line);
    return true;
  }

  bool HasText(std::string_view entry) const { return FirstWithText(entry, true).has_value(); }

  // The first entry whose text (blanks at both ends removed) is entry.
  std::optional<std::size_t> FirstWithText(std::string_view entry, bool ignoreCase) const {
    if (!textsBuilt) {
      LineText parsed;
      for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].kind != Kind::kEntry) continue;
        ParseLine(lines[i].bytes(), parsed);
        texts.Insert(LoweredHash(TrimIniBlanks(parsed.text())), static_cast<std::uint32_t>(i));
      }
      textsBuilt = true;
    }
    LineText parsed;
    std::optional<std::size_t> first;
    texts.ForEach(LoweredHash(entry), [&](std::uint32_t line) {
      if (first && *first < line) return;
      ParseLine(lines[line].bytes(), parsed);
      const std::string_view text = TrimIniBlanks(parsed.text());
      if (ignoreCase ? EqualsIgnoringCase(text, entry) : text == entry) first = line;
    });
    return first;
  }

  std::string Joined() const {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.bytes().size();
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) text += line.bytes();
    return text;
  }

  std::vector<Entry> lines;       // the header first
  std::vector<std::unique_ptr<char[]>> owned;  // the bytes of the lines written (Keep)
  char* free = nullptr;                        // the unused end of the last block
  std::size_t room = 0;
  std::size_t block = 0;  // the size of the last block
  std::size_t lastEntry = kNone;
  std::size_t entries = 0;  // entry lines, the header not counted
  // key (letter case ignored) -> its first entry (AddKey, FindKey)
  LineTable keys;
  // The entries of a key after its first, from which a removal of the first takes the next.
  std::unordered_multimap<std::string_view, std::uint32_t, NoCase, NoCase> laterKeys;
  // Whether a line ends in a lone CR: taking out the line after it could join it with
  // the next into one CR LF line, which the cut would not follow.
  bool loneCr = false;
  mutable LineTable texts;  // by the lowered hash of an entry's text
  mutable bool textsBuilt = false;
  bool written = false;
  // Set once an append has rewritten the section: its entries then stand together,
  // each in the rewrite's form but those in unwritten.
  bool normal = false;
  std::vector<std::uint32_t> unwritten;
};

IniDocument::Piece::Piece(std::string_view borrowed) : borrowed_(borrowed) {}
IniDocument::Piece::Piece(std::string own) : own_(std::make_unique<std::string>(std::move(own))) {}
IniDocument::Piece::Piece(const Piece& other)
    : borrowed_(other.borrowed_),
      own_(other.Written() ? std::make_unique<std::string>(other.lines_->Joined())
           : other.own_    ? std::make_unique<std::string>(*other.own_)
                           : nullptr) {}
IniDocument::Piece& IniDocument::Piece::operator=(const Piece& other) {
  if (this != &other) *this = Piece(other);
  return *this;
}
IniDocument::Piece::Piece(Piece&& other) noexcept = default;
IniDocument::Piece& IniDocument::Piece::operator=(Piece&& other) noexcept = default;
IniDocument::Piece::~Piece() = default;

bool IniDocument::Piece::Written() const { return lines_ && lines_->written; }

IniDocument::Lines& IniDocument::Piece::Index() {
  if (!lines_) {
    lines_ = std::make_unique<Lines>();
    if (own_) {
      // Its own bytes go with the lines, which point into them.
      lines_->Cut(lines_->Keep(*own_));
      own_.reset();
      lines_->written = true;
    } else {
      lines_->Cut(borrowed_);
    }
  }
  return *lines_;
}

void IniDocument::Piece::Flatten() {
  if (!lines_) return;
  if (lines_->written) {
    own_ = std::make_unique<std::string>(lines_->Joined());
  }
  lines_.reset();
}

std::string_view IniDocument::Piece::Head() const {
  if (lines_) return lines_->lines.empty() ? std::string_view() : lines_->lines.front().bytes();
  return Text();
}

void IniDocument::Piece::AppendTo(std::vector<std::string_view>& pieces) const {
  if (!Written()) {
    pieces.push_back(Text());
    return;
  }
  for (const auto& line : lines_->lines) {
    if (!line.bytes().empty()) pieces.push_back(line.bytes());
  }
}

IniDocument::IniDocument(std::string_view text) : copy_(std::make_shared<const std::string>(text)) {
  Cut(*copy_);
}

IniDocument IniDocument::Borrowing(std::string_view text) {
  IniDocument document;
  document.Cut(text);
  return document;
}

void IniDocument::Cut(std::string_view text) {
  const std::vector<std::string_view> cut = CutAtHeaders(text);
  pieces_.reserve(cut.size());  // a member of many sections: no room for twice as many
  for (const auto piece : cut) pieces_.emplace_back(piece);
  Reindex();
}

namespace {

// The lowered name of the section whose piece this is (its first line is the header).
std::optional<std::string> PieceKey(std::string_view piece) {
  LineCursor cursor(piece);
  Line line;
  LineText parsed;
  if (!cursor.Next(line)) return std::nullopt;
  parsed.Parse(piece, line);
  return LowerAscii(HeaderName(parsed.text()));
}

}  // namespace

void IniDocument::Reindex() {
  first_.clear();
  for (std::size_t i = 1; i < pieces_.size(); ++i) {
    if (auto key = PieceKey(pieces_[i].Head())) first_.try_emplace(std::move(*key), i);
  }
}

std::size_t IniDocument::Find(std::string_view section) const {
  const auto it = first_.find(TrimSpaces(section));
  return it == first_.end() ? std::string::npos : it->second;
}

void IniDocument::Recut(std::size_t i) {
  pieces_[i].Flatten();
  const std::vector<std::string_view> cut = CutAtHeaders(pieces_[i].Text());
  // A piece of a section begins with its header, so its first part is empty.
  const std::size_t first = i > 0 ? 1 : 0;
  if (cut.size() <= first + 1) return;
  std::vector<Piece> parts;
  for (std::size_t k = first; k < cut.size(); ++k) parts.emplace_back(std::string(cut[k]));
  const std::size_t added = parts.size() - 1;
  pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i),
                 std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
  // The sections after the cut move up; the new ones win over a later one of their name.
  if (i + 1 + added < pieces_.size()) {
    for (auto& entry : first_) {
      if (entry.second > i) entry.second += added;
    }
  }
  for (std::size_t j = i + 1; j <= i + added; ++j) {
    auto key = PieceKey(pieces_[j].Text());
    if (!key) continue;
    const auto [it, inserted] = first_.try_emplace(std::move(*key), j);
    if (!inserted && it->second > j) it->second = j;
  }
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    bool zeroFlag) const {
  const std::size_t i = Find(section);
  if (i == std::string::npos) return zeroFlag ? "0" : "";
  const Lines* lines = pieces_[i].Indexed();
  if (!lines) return ReadIniStringIn(pieces_[i].Text(), section, key, zeroFlag);
  std::string result;
  if (const auto at = lines->FindKey(TrimSpaces(key))) {
    LineText parsed;
    ParseLine(lines->lines[*at].bytes(), parsed);
    result = StripQuotes(orvane::EntryValue(parsed.text())).substr(0, kMaxValue);
  }
  if (result.empty() && zeroFlag) return "0";
  return result;
}

std::string IniDocument::ReadSection(std::string_view section) const {
  const std::size_t i = Find(section);
  if (i == std::string::npos) return std::string();
  const Lines* lines = pieces_[i].Indexed();
  if (!lines) return ReadIniSectionIn(pieces_[i].Text(), section);
  std::string result;
  LineText parsed;
  bool first = true;
  for (std::size_t k = 1; k < lines->lines.size(); ++k) {
    if (lines->lines[k].kind != Kind::kEntry) continue;
    ParseLine(lines->lines[k].bytes(), parsed);
    if (!first) result.push_back('\0');
    result.append(TrimIniBlanks(parsed.text()));
    first = false;
  }
  return result;
}

bool IniDocument::HasEntries(std::string_view section) const {
  const std::size_t i = Find(section);
  if (i == std::string::npos) return false;
  if (const Lines* lines = pieces_[i].Indexed()) return lines->lastEntry != Lines::kNone;
  return !ReadSection(section).empty();
}

bool IniDocument::HasEntry(std::string_view section, std::string_view entry) const {
  const std::size_t i = Find(section);
  if (i == std::string::npos) return false;
  if (const Lines* lines = pieces_[i].Indexed()) return lines->HasText(entry);
  for (const auto& line : SplitSectionText(ReadSection(section))) {
    if (EqualsIgnoringCase(line, entry)) return true;
  }
  return false;
}

void IniDocument::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  std::size_t i = Find(section);
  if (i != std::string::npos && SetInLines(i, key, value)) return;
  // A missing section goes at the end of the text, which the last piece holds.
  if (i == std::string::npos) i = pieces_.size() - 1;
  pieces_[i].Flatten();
  pieces_[i] = Piece(WithIniString(pieces_[i].Text(), section, key, value));
  Recut(i);
}

void IniDocument::WriteSection(std::string_view section, std::string_view sectionText) {
  std::size_t i = Find(section);
  if (i == std::string::npos) i = pieces_.size() - 1;
  pieces_[i].Flatten();
  pieces_[i] = Piece(WithIniSection(pieces_[i].Text(), section, sectionText));
  Recut(i);
}

void IniDocument::AppendEntry(std::string_view section, std::string_view line) {
  const std::size_t i = Find(section);
  if (i != std::string::npos) pieces_[i].Index();
  if (HasEntry(section, TrimIniBlanks(line))) return;
  if (i != std::string::npos && AppendInLines(i, section, line)) return;
  std::string text = ReadSection(section);
  if (!text.empty()) text += '\0';
  text += line;
  WriteSection(section, text);
}

// A set of one line, as WithIniString makes it: the key's first entry line is
// replaced, or the line goes after the section's last entry. False (nothing changed
// but the cut into lines) where the new line would not be one entry line.
bool IniDocument::SetInLines(std::size_t i, std::string_view key, std::string_view value) {
  key = TrimSpaces(key);
  if (key.find_first_of(kCrLf) != std::string_view::npos ||
      value.find_first_of(kCrLf) != std::string_view::npos) {
    return false;
  }
  Lines& lines = pieces_[i].Index();
  LineText parsed;
  if (const auto at = lines.FindKey(key)) {
    ParseLine(lines.lines[*at].bytes(), parsed);
    std::string bytes(*EntryKey(parsed.text()));
    bytes.append("=").append(value).append(kCrLf);
    lines.Replace(*at, std::move(bytes));
    lines.written = true;
    return true;
  }
  std::string bytes(key);
  bytes.append("=").append(value).append(kCrLf);
  ParseLine(bytes, parsed);
  if (parsed.kind() != Kind::kEntry) return false;
  const std::size_t after = lines.lastEntry == Lines::kNone ? 0 : lines.lastEntry;
  lines.InsertAfter(after, std::move(bytes));
  return true;
}

// An append of one line, as WithIniSection makes it of the entries and line: the
// first rewrites the section whole; after it, the entries stand together in the
// rewrite's form, so that the next only puts its line after them.
bool IniDocument::AppendInLines(std::size_t i, std::string_view section, std::string_view line) {
  if (line.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) return false;
  LineText parsed;
  ParseLine(line, parsed);
  if (parsed.kind() != Kind::kEntry) return false;
  Lines* lines = &pieces_[i].Index();
  if (!lines->normal) {
    std::string text = ReadSection(section);
    if (!text.empty()) text += '\0';
    text += line;
    const std::string joined = lines->Joined();
    pieces_[i] = Piece(WithIniSection(joined, TrimSpaces(section), text));
    lines = &pieces_[i].Index();
    lines->normal = true;
    for (std::size_t k = 1; k < lines->lines.size(); ++k) lines->NoteForm(k);
    return true;
  }
  NormalizeUnwritten(*lines);
  std::string bytes(line);
  bytes += kCrLf;
  // Removals may have left no entry: the line then goes right after the header.
  lines->InsertAfter(lines->lastEntry == Lines::kNone ? 0 : lines->lastEntry, std::move(bytes));
  return true;
}

// The entries of a rewritten section that were written since in another form take the
// rewrite's form, as the next rewrite would give them.
void IniDocument::NormalizeUnwritten(Lines& lines) {
  std::vector<std::uint32_t> unwritten;
  unwritten.swap(lines.unwritten);
  LineText parsed;
  for (const std::uint32_t k : unwritten) {
    ParseLine(lines.lines[k].bytes(), parsed);
    std::string bytes(TrimIniBlanks(parsed.text()));
    bytes += kCrLf;
    lines.Replace(k, std::move(bytes));
  }
}

template <typename Matches>
bool IniDocument::RemoveFirstEntry(std::string_view section, Matches matches) {
  const std::size_t i = Find(section);
  if (i == std::string::npos) return false;
  std::string& piece = pieces_[i].Own();
  LineCursor cursor(piece);
  LineText parsed;
  Line line;
  bool header = true;
  while (cursor.Next(line)) {
    parsed.Parse(piece, line);
    if (header) {
      header = false;
      continue;
    }
    if (parsed.kind() != Kind::kEntry || !matches(TrimIniBlanks(parsed.text()))) continue;
    // A last line without its own line ending leaves the one before it ending the text.
    piece.erase(line.begin, line.end - line.begin);
    return true;
  }
  return false;
}

IniDocument::Lines* IniDocument::LinesForRemoval(std::size_t i) {
  Lines& lines = pieces_[i].Index();
  return lines.loneCr ? nullptr : &lines;
}

bool IniDocument::RemoveEntryLine(std::string_view section, std::string_view entry,
                                  bool ignoreCase) {
  const std::size_t i = Find(section);
  if (i == std::string::npos) return false;
  if (Lines* lines = LinesForRemoval(i)) {
    const auto at = lines->FirstWithText(entry, ignoreCase);
    if (at) lines->Remove(*at);
    return at.has_value();
  }
  return RemoveFirstEntry(section, [&](std::string_view text) {
    return ignoreCase ? EqualsIgnoringCase(text, entry) : text == entry;
  });
}

bool IniDocument::RemoveKeyLine(std::string_view section, std::string_view key) {
  key = TrimSpaces(key);
  const std::size_t i = Find(section);
  if (i == std::string::npos) return false;
  if (Lines* lines = LinesForRemoval(i)) {
    const auto at = lines->FindKey(key);
    if (at) lines->Remove(*at);
    return at.has_value();
  }
  return RemoveFirstEntry(section, [&](std::string_view text) {
    const auto entryKey = EntryKey(text);
    return entryKey && EqualsIgnoringCase(*entryKey, key);
  });
}

bool IniDocument::RemoveEmptySectionHeader(std::string_view section) {
  const std::size_t i = Find(section);
  if (i == std::string::npos) return false;
  if (const Lines* lines = pieces_[i].Indexed(); lines && lines->entries > 0) return false;
  std::string& piece = pieces_[i].Own();
  LineCursor cursor(piece);
  LineText parsed;
  Line line;
  Line header;
  bool first = true;
  while (cursor.Next(line)) {
    parsed.Parse(piece, line);
    if (first) {
      header = line;
      first = false;
    } else if (parsed.kind() == Kind::kEntry) {
      return false;
    }
  }
  piece.erase(header.begin, header.end - header.begin);
  pieces_[i - 1].Own() += piece;
  pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
  // The lines that joined the piece above may now read as its own; cut again.
  Recut(i - 1);
  Reindex();
  return true;
}

bool IniDocument::WriteSectionWithout(std::string_view section, std::string_view entry,
                                      std::string_view whenEmpty) {
  const std::size_t i = Find(section);
  if (i == std::string::npos) return false;
  Lines* lines = &pieces_[i].Index();
  const auto at = lines->FirstWithText(entry, true);
  if (!at) return false;
  constexpr std::string_view kLineBreaks("\0\r\n", 3);
  const bool oneLine =
      !whenEmpty.empty() && whenEmpty.find_first_of(kLineBreaks) == std::string_view::npos;
  if (lines->normal && oneLine) {
    // The entries stand together in the rewrite's form: the rewrite without one of them
    // only takes its line out.
    NormalizeUnwritten(*lines);
    lines->Remove(*at);
    if (lines->entries == 0) lines->Revive(*at, std::string(whenEmpty) + std::string(kCrLf));
    return true;
  }
  std::string text;
  LineText parsed;
  for (std::size_t k = 1; k < lines->lines.size(); ++k) {
    if (k == *at || lines->lines[k].kind != Kind::kEntry) continue;
    ParseLine(lines->lines[k].bytes(), parsed);
    if (!text.empty()) text.push_back('\0');
    text.append(TrimIniBlanks(parsed.text()));
  }
  if (text.empty()) text = whenEmpty;
  WriteSection(section, text);
  // Now in the rewrite's form, unless the text held header lines (a recut).
  const std::size_t now = Find(section);
  if (oneLine && now != std::string::npos) {
    Lines& rewritten = pieces_[now].Index();
    rewritten.normal = true;
    for (std::size_t k = 1; k < rewritten.lines.size(); ++k) rewritten.NoteForm(k);
  }
  return true;
}

std::string IniDocument::Text() const {
  const std::vector<std::string_view> pieces = Pieces();
  std::size_t size = 0;
  for (const auto piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (const auto piece : pieces) text += piece;
  return text;
}

std::optional<std::vector<IniDocument::ChangeView>> IniDocument::ChangeViewsFrom(
    std::string_view original) const {
  if (copy_) return std::nullopt;
  std::vector<ChangeView> changes;
  std::size_t read = 0;  // how much of original is accounted for
  std::size_t at = 0;    // where the text has got to
  ChangeView open;
  bool pending = false;
  for (const auto& piece : pieces_) {
    if (!piece.Borrowed()) {
      if (!pending) open = ChangeView{read, 0, at, {}};
      pending = true;
      const std::size_t first = open.now.size();
      piece.AppendTo(open.now);
      for (std::size_t k = first; k < open.now.size(); ++k) at += open.now[k].size();
      continue;
    }
    const std::string_view text = piece.Text();
    const auto address = reinterpret_cast<std::uintptr_t>(text.data());
    const auto base = reinterpret_cast<std::uintptr_t>(original.data());
    if (address < base || address - base < read || address - base + text.size() > original.size()) {
      return std::nullopt;  // not a piece of original
    }
    const std::size_t from = address - base;
    if (from > read || pending) {
      if (!pending) open = ChangeView{read, 0, at, {}};
      open.length = from - open.from;
      changes.push_back(std::move(open));
      pending = false;
    }
    read = from + text.size();
    at += text.size();
  }
  if (pending || read < original.size()) {
    if (!pending) open = ChangeView{read, 0, at, {}};
    open.length = original.size() - open.from;
    changes.push_back(std::move(open));
  }
  return changes;
}

std::optional<std::vector<IniDocument::Change>> IniDocument::ChangesFrom(
    std::string_view original) const {
  auto views = ChangeViewsFrom(original);
  if (!views) return std::nullopt;
  std::vector<Change> changes;
  changes.reserve(views->size());
  for (auto& view : *views) {
    Change change{view.from, view.length, view.at, {}};
    std::size_t size = 0;
    for (const auto part : view.now) size += part.size();
    change.now.reserve(size);
    for (const auto part : view.now) change.now += part;
    std::vector<std::string_view>().swap(view.now);
    changes.push_back(std::move(change));
  }
  return changes;
}

void IniDocument::JoinWrittenLines() {
  // Each section's line index is freed as its text is joined. The indexes of many
  // sections lie interleaved in the heap, where what they leave is too small for the
  // joined texts: their pages are given back every so often, else all the joined
  // texts would take new memory while the freed stays resident.
  constexpr std::size_t kReturnEvery = std::size_t{1} << 18;
  std::size_t joined = 0;
  for (auto& piece : pieces_) {
    if (!piece.Written()) continue;
    piece.Flatten();
    joined += piece.Text().size();
    if (joined >= kReturnEvery) {
      ReturnFreeMemory();
      joined = 0;
    }
  }
}

std::vector<std::string_view> IniDocument::Pieces() const {
  std::vector<std::string_view> pieces;
  pieces.reserve(pieces_.size());
  for (const auto& piece : pieces_) piece.AppendTo(pieces);
  return pieces;
}

std::string ReadIniString(const Path& fileName, std::string_view section, std::string_view key,
                          bool zeroFlag) {
  return ReadIniStringIn(ReadIfExists(fileName), section, key, zeroFlag);
}

std::string ReadIniSection(const Path& fileName, std::string_view section) {
  return ReadIniSectionIn(ReadIfExists(fileName), section);
}

void WriteIniString(const Path& fileName, std::string_view section, std::string_view key,
                    std::string_view value) {
  WriteFile(fileName, WithIniString(ReadIfExists(fileName), section, key, value));
}

void WriteIniSection(const Path& fileName, std::string_view section, std::string_view sectionText) {
  WriteFile(fileName, WithIniSection(ReadIfExists(fileName), section, sectionText));
}

std::optional<std::string> IniDocument::EntryValue(std::string_view section,
                                                   std::string_view key) const {
  const std::string_view wanted = TrimSpaces(key);
  const std::size_t i = Find(section);
  if (i == std::string::npos) return std::nullopt;
  if (const Lines* lines = pieces_[i].Indexed()) {
    const auto at = lines->FindKey(wanted);
    if (!at) return std::nullopt;
    LineText parsed;
    ParseLine(lines->lines[*at].bytes(), parsed);
    return std::string(orvane::EntryValue(parsed.text()));
  }
  for (const auto& entry : SplitSectionText(ReadSection(section))) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    if (EqualsIgnoringCase(TrimIniBlanks(std::string_view(entry).substr(0, eq)), wanted)) {
      return std::string(TrimIniBlanks(std::string_view(entry).substr(eq + 1)));
    }
  }
  return std::nullopt;
}

std::vector<std::string> SplitSectionText(std::string_view sectionText) {
  std::vector<std::string> entries;
  if (sectionText.empty()) return entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = sectionText.find('\0', start);
    if (nul == std::string_view::npos) {
      entries.emplace_back(sectionText.substr(start));
      return entries;
    }
    entries.emplace_back(sectionText.substr(start, nul - start));
    start = nul + 1;
  }
}

}  // namespace orvane
