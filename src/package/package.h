#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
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

enum class EditKind : std::uint8_t { SetDirective, AppendDirective, AnchoredDirective };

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

// One value of the package and its key ("line3"), kept for messages. Views of the
// package's bytes (Package::bytes): valid while a Package sharing them lives.
struct PackageLine {
  std::string_view key;
  std::string_view value;
};

struct PatchLine : PackageLine {
  std::optional<PatchEntry> entry;  // nullopt when the value is malformed
};

struct FileLine : PackageLine {
  std::string_view name;  // the value less its outer spaces
};

// A line's fields are found in its value at each call, and its key is not held but
// known from where the value lies, so that a package of many lines holds little more
// than the view of each value.
struct EditLine {
  std::string_view value;  // a view of the package's bytes, as PackageLine's
  EditKind kind = EditKind::AppendDirective;

  // Numbered "line<number>", as the numbered lists are read.
  static EditLine Numbered(std::uint32_t number, std::string_view value, EditKind kind);
  // The key and value of one text line "key=value...": value starts right after the
  // "=" that ends key.
  static EditLine Keyed(std::string_view key, std::string_view value, EditKind kind);

  // The key, for messages: "line3".
  std::string KeyText() const;

  std::size_t FieldCount() const;
  // Fields 0 to 4; "" where the line is too short to have one.
  std::string_view Member() const { return Field(0); }
  std::string_view Section() const { return Field(1); }
  std::string_view Key() const { return Field(2); }
  std::string_view Value() const { return Field(3); }
  std::string_view Anchor() const { return Field(4); }
  std::string_view Field(std::size_t i) const;
  // SplitFields of the value.
  std::vector<std::string> Fields() const;

 private:
  std::uint32_t key_ = 0;  // numbered: its number; else the key's size
  bool numbered_ = true;
};

struct LanguageSection {
  std::string code;
  std::vector<EditLine> lines;                      // as the install reads them (plain text)
  std::vector<EditLine> numberedList;               // as the removal reads them (line1, line2, ...)
  std::vector<std::string_view> linesWithoutValue;  // "line..." lines that have no "="
};

// What the lines of a package point into: its text, and the few texts of its own that
// are not in it as they read (keys made from numbers, values that held NULs).
struct PackageBytes {
  std::string text;
  std::deque<std::string> made;  // a deque: its strings stay where they are as it grows
};

struct Package {
  Path path;
  std::shared_ptr<const PackageBytes> bytes;  // never null in a parsed package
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
  // The bytes it was read from.
  std::string_view Text() const { return bytes ? std::string_view(bytes->text) : std::string_view(); }
};

// Reads the package file once; a missing file reads as a package without lines.
Package LoadPackage(const Path& packagePath);
// The bytes of the package file an action works on; Error "Cannot <doing>" naming it
// when there is no such file.
std::string ReadPackageText(const Path& packagePath, std::string_view doing);
// The same over the file's bytes.
Package ParsePackage(const Path& packagePath, std::string_view text);
// The same, keeping text itself rather than a copy: a long package is held once.
Package ParsePackageText(const Path& packagePath, std::string&& text);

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
