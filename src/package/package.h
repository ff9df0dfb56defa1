#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/fs.h"

// The package definition file: an ini file whose sections say which assets to
// patch, which files to place, which archive members to edit and how the
// package describes itself. Every reader of a package goes through this file.
namespace orvane {

inline constexpr std::array<std::string_view, 4> LanguageCodes = {"eng", "fra", "por", "spa"};

// Splits on "|"; empty fields count like any other, so "a||b" gives three fields.
std::vector<std::string> SplitFields(std::string_view value);

// The values of line1, line2, ... of section, up to the first that reads empty.
std::vector<std::string> ReadLineList(const Path& packagePath, std::string_view section);

// The "line" entries of the language section headed by code, read as plain text
// in file order: the value runs from the first "=" to the second (or the end).
std::vector<std::string> ReadLanguageLines(const Path& packagePath, std::string_view code);

enum class EditKind { SetDirective, AppendDirective, AnchoredDirective };

// Decided by the last field alone: "1" sets, "2" anchors (language sections
// only; in [ini] it appends), anything else appends.
EditKind KindOfEditLine(const std::vector<std::string>& fields, bool languageSection);
std::string_view EditKindName(EditKind kind);

struct PatchEntry {
  std::string sourceAsset;
  std::string resultAsset;
  int compressionFlag = 0;
};

// One raw value of a numbered list and its key ("line3"), kept for messages.
struct PackageLine {
  std::string key;
  std::string value;
};

struct LanguageSection {
  std::string code;
  std::vector<PackageLine> lines;         // as the install reads them (plain text)
  std::vector<PackageLine> numberedList;  // as the removal reads them (line1, line2, ...)
  std::vector<std::string> linesWithoutValue;  // "line..." lines that have no "="
};

struct Package {
  Path path;
  std::vector<PackageLine> patch;
  std::vector<PackageLine> files;
  std::vector<PackageLine> ini;  // empty when line1 reads empty: nothing of [ini] applies
  std::string createSection;     // "" when absent, or when [ini] has no line1
  std::string addId;             // likewise
  std::array<LanguageSection, 4> languages;  // in the order of LanguageCodes
  std::vector<std::string> description;
};

Package LoadPackage(const Path& packagePath);

// A [Patch] value split into its entry; nullopt without a result field or with a
// compression flag that is no whole number.
std::optional<PatchEntry> ParsePatchEntry(std::string_view value);

struct PackageProblem {
  std::string section;  // "ini", "Patch", "fra", ...
  std::string key;      // "line3", "CreateSection", ... ; "" for the section as a whole
  std::string what;
};

// Everything that would keep the install from doing what the package says,
// found before anything is changed.
std::vector<PackageProblem> CheckForInstall(const Package& package);
// The same for the removal, which reads the language sections as numbered lists.
std::vector<PackageProblem> CheckForRemoval(const Package& package);

// One message listing every problem, each with its section and line.
std::string DescribeProblems(const Path& packagePath, const std::vector<PackageProblem>& problems);

}  // namespace orvane
