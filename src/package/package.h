#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

// The package definition file: an ini file whose sections say which assets to
// patch, which files to place, which archive members to edit and how the
// package describes itself. The file is read once, into the typed lines below;
// the engines work from those and never read the file again.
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

// A [Patch] value split into its entry; nullopt without a result field or with a
// compression flag that is no whole number.
std::optional<PatchEntry> ParsePatchEntry(std::string_view value);

// One value of the package and its key ("line3"), kept for messages.
struct PackageLine {
  std::string key;
  std::string value;
};

struct PatchLine : PackageLine {
  std::optional<PatchEntry> entry;  // nullopt when the value is malformed
};

struct FileLine : PackageLine {
  std::string name;  // the value less its outer spaces
};

struct EditLine : PackageLine {
  std::vector<std::string> fields;
  EditKind kind = EditKind::AppendDirective;

  // Fields 0 to 4; "" where the line is too short to have one.
  const std::string& Member() const { return Field(0); }
  const std::string& Section() const { return Field(1); }
  const std::string& Key() const { return Field(2); }
  const std::string& Value() const { return Field(3); }
  const std::string& Anchor() const { return Field(4); }
  const std::string& Field(std::size_t i) const;
};

struct LanguageSection {
  std::string code;
  std::vector<EditLine> lines;                 // as the install reads them (plain text)
  std::vector<EditLine> numberedList;          // as the removal reads them (line1, line2, ...)
  std::vector<std::string> linesWithoutValue;  // "line..." lines that have no "="
};

struct Package {
  Path path;
  std::vector<PatchLine> patch;
  std::vector<FileLine> files;
  std::vector<EditLine> ini;  // empty when line1 reads empty: nothing of [ini] applies
  std::string createSection;  // "" when absent, or when [ini] has no line1
  std::string addId;          // likewise
  std::vector<std::string> createSectionFields;  // createSection split; the anchor first
  std::vector<std::string> addIdNames;           // addId split
  std::array<LanguageSection, 4> languages;      // in the order of LanguageCodes
  std::vector<std::string> description;
  bool hasPackageSection = false;  // any of the sections above is in the file, lines or not
  // The values that the read of a value cut (longer than kMaxIniValue), in file
  // order of their sections: what the lines above hold of them is not what the file says.
  struct CutValue {
    std::string section;
    std::string key;
    std::size_t length = 0;
  };
  std::vector<CutValue> cutValues;

  // The package's file name, as the lists show it and the backups are kept under.
  std::string FileName() const;
};

// Reads the package file once; a missing file reads as a package without lines.
Package LoadPackage(const Path& packagePath);
// The bytes of the package file an action works on; Error "Cannot <doing>" naming it
// when there is no such file.
std::string ReadPackageText(const Path& packagePath, std::string_view doing);
// The same over the file's bytes.
Package ParsePackage(const Path& packagePath, std::string_view text);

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
