#include "install/package.h"

#include "install/content_ids.h"
#include "platform/game_folder.h"
#include "profile/profile.h"

namespace orvane {
namespace {

// The file's lines; a line break at the very end starts no further line.
std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

struct LanguageScan {
  std::vector<PackageLine> values;
  std::vector<std::string> withoutValue;
};

LanguageScan ScanLanguageSection(const Path& packagePath, std::string_view code) {
  LanguageScan scan;
  const std::string text = FileExists(packagePath) ? ReadFile(packagePath) : std::string();
  const auto lines = TextLines(text);
  const std::string header = "[" + std::string(code) + "]";
  std::size_t i = 0;
  while (i < lines.size() && TrimBlanks(lines[i]) != header) ++i;
  if (i >= lines.size()) return scan;
  for (++i; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (!line.empty() && line.front() == '[') break;
    if (line.substr(0, 4) != "line") continue;
    const std::size_t first = line.find('=');
    if (first == std::string_view::npos) {
      scan.withoutValue.emplace_back(line);
      continue;
    }
    const std::size_t second = line.find('=', first + 1);
    const std::size_t length =
        second == std::string_view::npos ? std::string_view::npos : second - first - 1;
    scan.values.push_back(
        {std::string(line.substr(0, first)), std::string(line.substr(first + 1, length))});
  }
  return scan;
}

std::vector<PackageLine> NumberedLines(const Path& packagePath, std::string_view section) {
  std::vector<PackageLine> out;
  const auto values = ReadLineList(packagePath, section);
  for (std::size_t i = 0; i < values.size(); ++i) {
    out.push_back({"line" + std::to_string(i + 1), values[i]});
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

void CheckName(std::vector<PackageProblem>& problems, const std::string& section,
               const std::string& key, std::string_view name, std::string_view role) {
  if (!IsSafeName(name)) {
    Add(problems, section, key,
        std::string(role) + " \"" + std::string(name) +
            "\" is not a plain relative name (absolute, a drive, \"..\" or empty)");
  }
}

// fieldsNeeded: 4 for every line, 6 for an anchored one when anchoredNeedsSix.
void CheckEditLine(std::vector<PackageProblem>& problems, const std::string& section,
                   const PackageLine& line, bool languageSection, bool anchoredNeedsSix) {
  const auto fields = SplitFields(line.value);
  if (fields.size() < 4) {
    Add(problems, section, line.key,
        "needs at least four fields (member|section|key|value...), has " +
            std::to_string(fields.size()));
    return;
  }
  if (anchoredNeedsSix && KindOfEditLine(fields, languageSection) == EditKind::AnchoredDirective &&
      fields.size() < 6) {
    Add(problems, section, line.key,
        "an anchored line needs six fields (member|section|key|value|anchor|2), has " +
            std::to_string(fields.size()));
  }
  CheckName(problems, section, line.key, fields[0], "member");
}

void CheckPatchAndFiles(std::vector<PackageProblem>& problems, const Package& package,
                        bool needFlag) {
  for (const auto& line : package.patch) {
    const auto fields = SplitFields(TrimSpaces(line.value));
    if (fields.size() < 2) {
      Add(problems, "Patch", line.key, "needs a source and a result asset (source|result)");
      continue;
    }
    if (needFlag) {
      if (fields.size() >= 3 && !ParseFlag(fields[2])) {
        Add(problems, "Patch", line.key,
            "the compression flag \"" + fields[2] + "\" is not a whole number");
      }
      CheckName(problems, "Patch", line.key, fields[0], "source asset");
    }
    CheckName(problems, "Patch", line.key, fields[1], "result asset");
  }
  if (needFlag) {
    for (const auto& line : package.files) {
      CheckName(problems, "Files", line.key, TrimSpaces(line.value), "shipped file");
    }
  }
}

}  // namespace

std::vector<std::string> SplitFields(std::string_view value) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = value.find('|', start);
    if (bar == std::string_view::npos) {
      fields.emplace_back(value.substr(start));
      return fields;
    }
    fields.emplace_back(value.substr(start, bar - start));
    start = bar + 1;
  }
}

std::vector<std::string> ReadLineList(const Path& packagePath, std::string_view section) {
  std::vector<std::string> values;
  for (std::size_t n = 1;; ++n) {
    std::string value = ReadIniString(packagePath, section, "line" + std::to_string(n), false);
    if (value.empty()) return values;
    values.push_back(std::move(value));
  }
}

std::vector<std::string> ReadLanguageLines(const Path& packagePath, std::string_view code) {
  std::vector<std::string> values;
  for (auto& line : ScanLanguageSection(packagePath, code).values)
    values.push_back(std::move(line.value));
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

Package LoadPackage(const Path& packagePath) {
  Package package;
  package.path = packagePath;
  package.patch = NumberedLines(packagePath, "Patch");
  package.files = NumberedLines(packagePath, "Files");
  package.ini = NumberedLines(packagePath, "ini");
  if (!package.ini.empty()) {
    package.createSection = ReadIniString(packagePath, "ini", "CreateSection", false);
    package.addId = ReadIniString(packagePath, "ini", "AddID", false);
  }
  for (std::size_t i = 0; i < LanguageCodes.size(); ++i) {
    LanguageSection& language = package.languages[i];
    language.code = std::string(LanguageCodes[i]);
    auto scan = ScanLanguageSection(packagePath, language.code);
    language.lines = std::move(scan.values);
    language.linesWithoutValue = std::move(scan.withoutValue);
    language.numberedList = NumberedLines(packagePath, language.code);
  }
  package.description = ReadLineList(packagePath, "Description");
  return package;
}

// An empty name would create a "[]" header or a "=1000" content ID line.
void CheckNameList(std::vector<PackageProblem>& problems, std::string_view key,
                   const std::string& value) {
  if (value.empty()) return;
  for (const auto& name : SplitFields(value)) {
    if (name.empty()) {
      Add(problems, "ini", std::string(key), "holds an empty name (\"" + value + "\")");
      return;
    }
  }
}

std::vector<PackageProblem> CheckForInstall(const Package& package) {
  std::vector<PackageProblem> problems;
  CheckPatchAndFiles(problems, package, true);
  for (const auto& line : package.ini) CheckEditLine(problems, "ini", line, false, false);
  CheckNameList(problems, "CreateSection", package.createSection);
  CheckNameList(problems, "AddID", package.addId);
  for (const auto& language : package.languages) {
    for (const auto& line : language.lines) {
      CheckEditLine(problems, language.code, line, true, true);
    }
    for (const auto& text : language.linesWithoutValue) {
      Add(problems, language.code, "", "the line \"" + text + "\" has no \"=\" and no value");
    }
  }
  return problems;
}

std::vector<PackageProblem> CheckForRemoval(const Package& package) {
  std::vector<PackageProblem> problems;
  CheckPatchAndFiles(problems, package, false);
  for (const auto& line : package.ini) CheckEditLine(problems, "ini", line, false, false);
  for (const auto& language : package.languages) {
    for (const auto& line : language.numberedList) {
      CheckEditLine(problems, language.code, line, true, false);
    }
  }
  return problems;
}

std::string DescribeProblems(const Path& packagePath, const std::vector<PackageProblem>& problems) {
  std::string text = "The package \"" + PathToBytes(packagePath.filename()) + "\" cannot be used:";
  for (const auto& p : problems) {
    text += "\r\n[" + p.section + "]";
    if (!p.key.empty()) text += " " + p.key;
    text += ": " + p.what;
  }
  return text;
}

}  // namespace orvane
