#include "package/package.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <type_traits>

#include "base/text.h"
#include "package/content_id.h"
#include "platform/error.h"
#include "platform/game_folder.h"
#include "platform/portable_name.h"
#include "profile/profile.h"

namespace orvane {
namespace {

// The file's lines one at a time; a line break at the very end starts no further line.
class TextLineCursor {
 public:
  explicit TextLineCursor(std::string_view text, std::size_t from = 0) : text_(text), at_(from) {}
  std::size_t At() const { return at_; }
  bool Next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    // By hand: find_first_of looks for each byte in the set of two in turn.
    std::size_t end = at_;
    while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
    if (end == text_.size()) {
      line = text_.substr(at_);
      at_ = text_.size();
      return true;
    }
    line = text_.substr(at_, end - at_);
    if (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ++end;
    at_ = end + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_;
};

// Where the line after the first header of each language section begins; npos for a
// section the text lacks.
std::array<std::size_t, LanguageCodes.size()> LanguageStarts(std::string_view text) {
  std::array<std::size_t, LanguageCodes.size()> starts;
  starts.fill(std::string_view::npos);
  TextLineCursor cursor(text);
  std::string_view line;
  while (cursor.Next(line)) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.size() != 5 || trimmed.front() != '[' || trimmed.back() != ']') continue;
    for (std::size_t i = 0; i < LanguageCodes.size(); ++i) {
      if (starts[i] == std::string_view::npos && trimmed.substr(1, 3) == LanguageCodes[i]) {
        starts[i] = cursor.At();
      }
    }
  }
  return starts;
}

struct LanguageScan {
  std::vector<PackageLine> values;
  std::vector<std::string_view> withoutValue;
};

// The section's lines from start (as LanguageStarts gives it), as views of text.
LanguageScan ScanLanguageSection(std::string_view text, std::size_t start) {
  LanguageScan scan;
  if (start == std::string_view::npos) return scan;
  TextLineCursor cursor(text, start);
  std::string_view line;
  while (cursor.Next(line)) {
    if (!line.empty() && line.front() == '[') break;
    if (line.substr(0, 4) != "line") continue;
    const std::size_t first = line.find('=');
    if (first == std::string_view::npos) {
      scan.withoutValue.push_back(line);
      continue;
    }
    const std::size_t second = line.find('=', first + 1);
    const std::size_t length =
        second == std::string_view::npos ? std::string_view::npos : second - first - 1;
    scan.values.push_back({line.substr(0, first), line.substr(first + 1, length)});
  }
  return scan;
}

// The values of line1, line2, ...; those the read cut are noted in cut.
std::vector<std::string> LineList(const IniIndex& index, std::string_view section,
                                  std::vector<Package::CutValue>* cut = nullptr) {
  std::vector<std::string> values;
  for (std::size_t n = 1;; ++n) {
    const std::string key = "line" + std::to_string(n);
    std::string value = index.ReadString(section, key, false);
    if (value.empty()) return values;
    if (const auto length = index.CutLength(section, key); length && cut) {
      cut->push_back({std::string(section), key, *length});
    }
    values.push_back(std::move(value));
  }
}

// view as a view of bytes: itself when it lies in the text, else a copy kept in bytes.
std::string_view Held(PackageBytes& bytes, std::string_view view) {
  const std::less<const char*> before;
  const char* text = bytes.text.data();
  if (view.empty()) return {};
  if (!before(view.data(), text) && !before(text + bytes.text.size(), view.data() + view.size())) {
    return view;
  }
  return bytes.made.emplace_back(view);
}

// line1, line2, ... of section as views of bytes; the keys as the lines are numbered
// ("line3", whatever the file spells), all in one text of bytes.
template <typename Line>
std::vector<Line> NumberedLines(const IniIndex& index, PackageBytes& bytes,
                                std::string_view section, std::vector<Package::CutValue>* cut) {
  // Counted first, so that the lines and their keys are held at their exact size: a
  // long package would otherwise hold up to twice both as they grow.
  std::string key = "line";
  const auto keyOf = [&key](std::size_t n) -> const std::string& {
    key.resize(4);
    key += std::to_string(n);
    return key;
  };
  std::size_t count = 0;
  std::size_t keysSize = 0;
  while (!index.ReadView(section, keyOf(count + 1)).empty()) {
    ++count;
    keysSize += key.size();
  }
  std::vector<Line> out;
  if (count == 0) return out;
  if constexpr (std::is_same_v<Line, EditLine>) {
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view value = index.ReadView(section, keyOf(i + 1));
      if (const auto length = index.CutLength(section, key); length && cut) {
        cut->push_back({std::string(section), key, *length});
      }
      out.push_back(EditLine::Numbered(static_cast<std::uint32_t>(i + 1), Held(bytes, value),
                                       EditKind::AppendDirective));
    }
  } else {
    std::string& keys = bytes.made.emplace_back();
    keys.reserve(keysSize);
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view value = index.ReadView(section, keyOf(i + 1));
      if (const auto length = index.CutLength(section, key); length && cut) {
        cut->push_back({std::string(section), key, *length});
      }
      const std::size_t at = keys.size();
      keys += key;
      out[i].key = std::string_view(keys).substr(at, key.size());
      out[i].value = Held(bytes, value);
    }
  }
  return out;
}

// The kind from the value's last field, as KindOfEditLine has it from all of them.
EditKind KindOfValue(std::string_view value, bool languageSection) {
  const std::size_t bar = value.rfind('|');
  const std::string_view last = bar == std::string_view::npos ? value : value.substr(bar + 1);
  if (last == "1") return EditKind::SetDirective;
  if (last == "2" && languageSection) return EditKind::AnchoredDirective;
  return EditKind::AppendDirective;
}

std::vector<EditLine> EditLines(std::vector<EditLine> lines, bool languageSection) {
  for (auto& line : lines) line.kind = KindOfValue(line.value, languageSection);
  return lines;
}

std::vector<EditLine> EditLines(const std::vector<PackageLine>& lines, bool languageSection) {
  std::vector<EditLine> out;
  out.reserve(lines.size());
  for (const auto& line : lines) {
    out.push_back(EditLine::Keyed(line.key, line.value, KindOfValue(line.value, languageSection)));
  }
  return out;
}

// A whole number written as one: digits with an optional sign ("1.5" is none).
std::optional<int> ParseFlag(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  std::string_view digits(trimmed);
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return ParseWholeNumber(trimmed);
}

void Add(std::vector<PackageProblem>& problems, std::string section, std::string key,
         std::string what) {
  problems.push_back({std::move(section), std::move(key), std::move(what)});
}

// Which engine will carry the lines out: the install needs every field of an
// anchored line, the removal only fields 0 to 3 of any line.
enum class Reader { Install, Removal };

// Packages travel between players, so a name that Windows would alter or take for a
// device is refused on every system before it is installed. A removal still takes
// out what an older install put in under such a name.
// accepted, when given, is the last name found good; the same name again is not
// checked again.
void CheckName(std::vector<PackageProblem>& problems, const std::string& section,
               const std::string& key, std::string_view name, std::string_view role, Reader reader,
               std::string_view* accepted = nullptr) {
  if (accepted && !accepted->empty() && name == *accepted) return;
  const std::size_t before = problems.size();
  if (reader == Reader::Install) {
    if (const auto why = NonPortableReason(name)) {
      Add(problems, section, key,
          std::string(role) + " \"" + std::string(name) + "\" cannot be used: " + *why);
      return;
    }
  }
  if (!IsSafeName(name)) {
    Add(problems, section, key,
        std::string(role) + " \"" + std::string(name) +
            "\" is not a plain relative name (absolute, a drive, \"..\" or empty)");
  }
  if (accepted && problems.size() == before) *accepted = name;
}

// acceptedMember as CheckName's accepted, for the lines of one section in turn.
void CheckEditLine(std::vector<PackageProblem>& problems, const std::string& section,
                   const EditLine& line, Reader reader, std::string_view& acceptedMember) {
  const std::size_t fields = line.FieldCount();
  if (fields < 4) {
    Add(problems, section, line.KeyText(),
        "needs at least four fields (member|section|key|value...), has " +
            std::to_string(fields));
    return;
  }
  if (reader == Reader::Install && line.kind == EditKind::AnchoredDirective && fields < 6) {
    Add(problems, section, line.KeyText(),
        "an anchored line needs six fields (member|section|key|value|anchor|2), has " +
            std::to_string(fields));
  }
  CheckName(problems, section, line.KeyText(), line.Member(), "member", reader,
            &acceptedMember);
}

void CheckPatchAndFiles(std::vector<PackageProblem>& problems, const Package& package,
                        Reader reader) {
  for (const auto& line : package.patch) {
    const std::string key(line.key);
    const auto fields = SplitFields(TrimSpaces(line.value));
    if (fields.size() < 2) {
      Add(problems, "Patch", key, "needs a source and a result asset (source|result)");
      continue;
    }
    if (reader == Reader::Install) {
      if (fields.size() >= 3 && !ParseFlag(fields[2])) {
        Add(problems, "Patch", key,
            "the compression flag \"" + fields[2] + "\" is not a whole number");
      }
      CheckName(problems, "Patch", key, fields[0], "source asset", reader);
    }
    CheckName(problems, "Patch", key, fields[1], "result asset", reader);
  }
  if (reader == Reader::Install) {
    for (const auto& line : package.files) {
      CheckName(problems, "Files", std::string(line.key), line.name, "shipped file", reader);
    }
  }
}

// An empty name would create a "[]" header or a "=1000" content ID line.
void CheckNameList(std::vector<PackageProblem>& problems, std::string_view key,
                   const std::string& value, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (name.empty()) {
      Add(problems, "ini", std::string(key), "holds an empty name (\"" + value + "\")");
      return;
    }
  }
}

}  // namespace

std::vector<std::string> SplitFields(std::string_view value) {
  return SplitKeepingEmpty(value, '|');
}

std::vector<std::string> ReadLineList(const Path& packagePath, std::string_view section) {
  const std::string text = FileExists(packagePath) ? ReadFile(packagePath) : std::string();
  return LineList(IniIndex(text), section);
}

std::vector<std::string> ReadLanguageLines(const Path& packagePath, std::string_view code) {
  const std::string text = FileExists(packagePath) ? ReadFile(packagePath) : std::string();
  std::vector<std::string> values;
  const std::string header = "[" + std::string(code) + "]";
  std::size_t start = std::string_view::npos;
  TextLineCursor cursor(text);
  for (std::string_view line; start == std::string_view::npos && cursor.Next(line);) {
    if (TrimBlanks(line) == header) start = cursor.At();
  }
  for (const auto& line : ScanLanguageSection(text, start).values) {
    values.emplace_back(line.value);
  }
  return values;
}

EditKind KindOfEditLine(const std::vector<std::string>& fields, bool languageSection) {
  const std::string& last = fields.empty() ? std::string() : fields.back();
  if (last == "1") return EditKind::SetDirective;
  if (last == "2" && languageSection) return EditKind::AnchoredDirective;
  return EditKind::AppendDirective;
}

std::string_view EditKindName(EditKind kind) {
  switch (kind) {
    case EditKind::SetDirective:
      return "set";
    case EditKind::AppendDirective:
      return "append";
    case EditKind::AnchoredDirective:
      return "anchored";
  }
  return "";
}

std::optional<PatchEntry> ParsePatchEntry(std::string_view value) {
  const auto fields = SplitFields(TrimSpaces(value));
  if (fields.size() < 2) return std::nullopt;
  PatchEntry entry{fields[0], fields[1], 0};
  if (fields.size() >= 3) {
    const auto flag = ParseFlag(fields[2]);
    if (!flag) return std::nullopt;
    entry.compressionFlag = *flag;
  }
  return entry;
}

EditLine EditLine::Numbered(std::uint32_t number, std::string_view value, EditKind kind) {
  EditLine line;
  line.value = value;
  line.kind = kind;
  line.key_ = number;
  line.numbered_ = true;
  return line;
}

EditLine EditLine::Keyed(std::string_view key, std::string_view value, EditKind kind) {
  if (key.data() + key.size() + 1 != value.data()) {
    throw std::logic_error("an edit line's value does not follow its key");
  }
  EditLine line;
  line.value = value;
  line.kind = kind;
  line.key_ = static_cast<std::uint32_t>(key.size());
  line.numbered_ = false;
  return line;
}

std::string EditLine::KeyText() const {
  if (numbered_) return "line" + std::to_string(key_);
  return std::string(value.data() - key_ - 1, key_);
}

std::size_t EditLine::FieldCount() const {
  return static_cast<std::size_t>(std::count(value.begin(), value.end(), '|')) + 1;
}

std::string_view EditLine::Field(std::size_t i) const {
  std::size_t start = 0;
  for (; i > 0; --i) {
    const std::size_t bar = value.find('|', start);
    if (bar == std::string_view::npos) return {};
    start = bar + 1;
  }
  return value.substr(start, value.find('|', start) - start);
}

std::vector<std::string> EditLine::Fields() const { return SplitFields(value); }

std::string Package::FileName() const { return PathToBytes(path.filename()); }

Package LoadPackage(const Path& packagePath) {
  return ParsePackageText(packagePath,
                          FileExists(packagePath) ? ReadFile(packagePath) : std::string());
}

std::string ReadPackageText(const Path& packagePath, std::string_view doing) {
  if (!FileExists(packagePath)) {
    throw Error::OnPath("Cannot " + std::string(doing), packagePath,
                        "the package file does not exist");
  }
  return ReadFile(packagePath);
}

Package ParsePackage(const Path& packagePath, std::string_view text) {
  return ParsePackageText(packagePath, std::string(text));
}

Package ParsePackageText(const Path& packagePath, std::string&& text) {
  auto bytes = std::make_shared<PackageBytes>();
  bytes->text = std::move(text);
  const std::string_view view(bytes->text);
  const IniIndex index(view);
  Package package;
  package.path = packagePath;
  package.patch = NumberedLines<PatchLine>(index, *bytes, "Patch", &package.cutValues);
  for (auto& line : package.patch) line.entry = ParsePatchEntry(line.value);
  package.files = NumberedLines<FileLine>(index, *bytes, "Files", &package.cutValues);
  for (auto& line : package.files) line.name = TrimSpaces(line.value);
  package.ini = EditLines(NumberedLines<EditLine>(index, *bytes, "ini", &package.cutValues), false);
  if (!package.ini.empty()) {
    package.createSection = index.ReadString("ini", "CreateSection", false);
    package.addId = index.ReadString("ini", "AddID", false);
    if (!package.createSection.empty()) {
      package.createSectionFields = SplitFields(package.createSection);
    }
    if (!package.addId.empty()) package.addIdNames = SplitFields(package.addId);
    for (std::string_view key : {"CreateSection", "AddID"}) {
      if (const auto length = index.CutLength("ini", key)) {
        package.cutValues.push_back({"ini", std::string(key), *length});
      }
    }
  }
  const auto starts = LanguageStarts(view);
  for (std::size_t i = 0; i < LanguageCodes.size(); ++i) {
    LanguageSection& language = package.languages[i];
    language.code = std::string(LanguageCodes[i]);
    auto scan = ScanLanguageSection(view, starts[i]);
    language.lines = EditLines(scan.values, true);
    language.linesWithoutValue = std::move(scan.withoutValue);
    language.numberedList =
        EditLines(NumberedLines<EditLine>(index, *bytes, language.code, &package.cutValues), true);
  }
  package.description = LineList(index, "Description", &package.cutValues);
  for (std::string_view section : {"Patch", "Files", "ini", "Description"}) {
    package.hasPackageSection = package.hasPackageSection || index.HasSection(section);
  }
  for (std::string_view code : LanguageCodes) {
    package.hasPackageSection = package.hasPackageSection || index.HasSection(code);
  }
  package.bytes = std::move(bytes);
  return package;
}

namespace {

// A file of other bytes (or a text of other sections) reads as a package without
// lines; installing or removing it would report success for nothing.
void CheckIsPackage(std::vector<PackageProblem>& problems, const Package& package) {
  if (package.hasPackageSection) return;
  Add(problems, "", "",
      "the file holds none of the sections [Patch], [Files], [ini], [eng], [fra], [por], [spa] "
      "and [Description]: it is not a package");
}

// A content ID name becomes the key of a line "Name=ID": a name holding "=" would
// choose its own ID, one holding "[" or "]" reads as a section header, and outer
// blanks are dropped by every reader of the line.
void CheckIdNames(std::vector<PackageProblem>& problems, const Package& package) {
  for (const auto& name : package.addIdNames) {
    if (name.empty()) continue;  // reported with the empty names
    std::string why;
    if (name.find_first_of("=[]|") != std::string::npos) {
      why = "holds one of \"=\", \"[\", \"]\" and \"|\"";
    } else if (TrimBlanks(name).size() != name.size()) {
      why = "begins or ends with a blank";
    } else {
      continue;
    }
    Add(problems, "ini", "AddID", "the name \"" + name + "\" " + why);
  }
}

// The install applies a language section's "line" entries in file order, the removal
// takes out line1, line2, ... up to the first missing one: where the two read other
// lines (a gap, a key that is no number, a key given twice), whatever their order, a
// removal would leave lines behind.
void CheckLanguageNumbering(std::vector<PackageProblem>& problems,
                            const LanguageSection& language) {
  using Read = std::vector<std::pair<std::string, std::string>>;
  Read scanned, numbered;
  for (const auto& line : language.lines) {
    const std::string key = line.KeyText();
    scanned.emplace_back(std::string(TrimBlanks(key)), std::string(TrimIniBlanks(line.value)));
  }
  for (const auto& line : language.numberedList) {
    numbered.emplace_back(line.KeyText(), std::string(line.value));
  }
  std::sort(scanned.begin(), scanned.end());
  std::sort(numbered.begin(), numbered.end());
  if (scanned == numbered) return;
  const auto keys = [](const std::vector<EditLine>& lines) {
    std::string text;
    for (const auto& line : lines) {
      text += text.empty() ? "" : ", ";
      text += line.KeyText();
    }
    return text.empty() ? std::string("none") : text;
  };
  Add(problems, language.code, "",
      "the install would apply the lines " + keys(language.lines) +
          " but a removal would take out " + keys(language.numberedList) +
          "; number the lines line1, line2, ... in order, without gaps");
}

// A value longer than a read gives would be carried out cut: a name list would end in
// a name cut short, a line would lose its last fields.
void CheckCutValues(std::vector<PackageProblem>& problems, const Package& package) {
  for (const auto& cut : package.cutValues) {
    Add(problems, cut.section, cut.key,
        "the value is " + std::to_string(cut.length) +
            " characters long; a value may have at most " + std::to_string(kMaxIniValue) +
            " characters, and the rest would be lost");
  }
}

// Whether a value of section (of its key, when key is not empty) was cut.
bool WasCut(const Package& package, std::string_view section, std::string_view key = {}) {
  return std::any_of(package.cutValues.begin(), package.cutValues.end(),
                     [&](const Package::CutValue& cut) {
                       return cut.section == section && (key.empty() || cut.key == key);
                     });
}

}  // namespace

std::vector<PackageProblem> CheckForInstall(const Package& package) {
  std::vector<PackageProblem> problems;
  CheckIsPackage(problems, package);
  CheckCutValues(problems, package);
  CheckPatchAndFiles(problems, package, Reader::Install);
  std::string_view accepted;
  for (const auto& line : package.ini) {
    CheckEditLine(problems, "ini", line, Reader::Install, accepted);
  }
  // A cut name list is reported as cut, not by the names the cut made.
  if (!WasCut(package, "ini", "CreateSection")) {
    CheckNameList(problems, "CreateSection", package.createSection, package.createSectionFields);
  }
  if (!WasCut(package, "ini", "AddID")) {
    CheckNameList(problems, "AddID", package.addId, package.addIdNames);
    CheckIdNames(problems, package);
  }
  for (const auto& language : package.languages) {
    accepted = {};
    for (const auto& line : language.lines) {
      CheckEditLine(problems, language.code, line, Reader::Install, accepted);
    }
    for (const auto& text : language.linesWithoutValue) {
      Add(problems, language.code, "",
          "the line \"" + std::string(text) + "\" has no \"=\" and no value");
    }
    // A cut line reads otherwise to the removal; it is reported as cut.
    if (language.linesWithoutValue.empty() && !WasCut(package, language.code)) {
      CheckLanguageNumbering(problems, language);
    }
  }
  return problems;
}

std::vector<PackageProblem> CheckForRemoval(const Package& package) {
  std::vector<PackageProblem> problems;
  CheckIsPackage(problems, package);
  CheckPatchAndFiles(problems, package, Reader::Removal);
  std::string_view accepted;
  for (const auto& line : package.ini) {
    CheckEditLine(problems, "ini", line, Reader::Removal, accepted);
  }
  for (const auto& language : package.languages) {
    accepted = {};
    for (const auto& line : language.numberedList) {
      CheckEditLine(problems, language.code, line, Reader::Removal, accepted);
    }
  }
  return problems;
}

std::string DescribeProblems(const Path& packagePath, const std::vector<PackageProblem>& problems) {
  std::string text = "The package \"" + PathToBytes(packagePath.filename()) + "\" cannot be used:";
  for (const auto& p : problems) {
    text += "\r\n";
    if (!p.section.empty())
      text += "[" + p.section + "]" + (p.key.empty() ? "" : " " + p.key) + ": ";
    text += p.what;
  }
  return text;
}

}  // namespace orvane
