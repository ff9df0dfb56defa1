#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "platform/fs.h"

// Ini (profile) files, read and written byte for byte as the Windows profile
// functions do it: a write edits the file in place and changes only the lines it
// must; every line it produces ends with CRLF. Text is bytes, one byte a character.
//
// Lines end at CRLF, LF or CR; a run of NUL bytes at the very end of a file is the
// last line's ending. NUL bytes are never part of what a read returns. Blanks are
// space, tab and vertical tab. Section and key names match with ASCII letter case
// ignored; only the first section of a name counts, and in it the first entry of a key.
//
// Which to use. The four file functions (ReadIniString ... WriteIniSection) read or
// write a file on disk at each call: for a single value, the CLI's ini commands and
// files outside an archive. On bytes already in memory, ReadIniStringIn and its
// siblings at the end answer one question or make one change each, parsing the text
// anew every time. For many reads of one text, build an IniIndex once. For many reads
// and writes of one text (the members an action edits), keep it in an IniDocument:
// each change costs the section it touches, and the bytes it gives back are those the
// one-call functions would give.
namespace orvane {

// The most characters a read of one value gives; a longer value is cut.
inline constexpr std::size_t kMaxIniValue = 9999;

// The value of key in section, without the blanks around it and without one outer
// pair of matching quotes; cut to 9,999 characters. Missing or empty: "" ("0" with
// zeroFlag). A missing file reads as empty.
std::string ReadIniString(const Path& fileName, std::string_view section, std::string_view key,
                          bool zeroFlag);

// The entry lines of section in file order, each without its blanks at both ends,
// joined by single NULs (no NUL at the end). Missing or empty section: "".
std::string ReadIniSection(const Path& fileName, std::string_view section);

// Sets key in section to value (written exactly as given): in place when the key
// exists, else after the section's last entry, else in a new section at the end of
// the file. A missing file is created; its folder must exist. Throws Error when the
// file cannot be written.
void WriteIniString(const Path& fileName, std::string_view section, std::string_view key,
                    std::string_view value);

// Replaces the entry lines of section by the lines of sectionText (split at NUL),
// each written unchanged, so a line "[Name]" starts a new section after them.
// Comment and blank lines of the section stay after the new lines. A missing
// section is appended; a missing file is created. Throws Error on a failed write.
void WriteIniSection(const Path& fileName, std::string_view section, std::string_view sectionText);

// sectionText split at each NUL into its entries; "" gives no entries.
std::vector<std::string> SplitSectionText(std::string_view sectionText);

// One reading of an ini text for many lookups: each answers as ReadIniStringIn and
// ReadIniSectionIn would on the same text, without reading the text again. It points
// into text, which must outlive it.
class IniIndex {
 public:
  explicit IniIndex(std::string_view text);
  IniIndex(const IniIndex&) = delete;
  IniIndex& operator=(const IniIndex&) = delete;

  std::string ReadString(std::string_view section, std::string_view key, bool zeroFlag) const;
  // ReadString without zeroFlag, as a view of the text or of the index's own copy of a
  // line that held NULs: valid while both live.
  std::string_view ReadView(std::string_view section, std::string_view key) const;
  std::string ReadSection(std::string_view section) const;
  bool HasSection(std::string_view section) const { return Find(section) != nullptr; }
  // The length of the value ReadString cut to kMaxIniValue; nullopt when it was not cut.
  std::optional<std::size_t> CutLength(std::string_view section, std::string_view key) const;

 private:
  // Names compared with ASCII letter case ignored.
  struct NoCaseHash {
    std::size_t operator()(std::string_view name) const;
  };
  struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const;
  };
  template <typename T>
  using ByName = std::unordered_map<std::string_view, T, NoCaseHash, NoCaseEqual>;
  // The values of a section by key, first key wins: the entries in file order and an
  // open table of their numbers, a few bytes an entry where a map would take a node
  // each (a package is a section of many lines).
  class Values {
   public:
    void Add(std::string_view key, std::string_view value);
    const std::string_view* Find(std::string_view key) const;

   private:
    struct Entry {
      std::string_view key;
      std::string_view value;
    };
    static constexpr std::uint32_t kEmpty = 0xffffffff;
    // The slot of key, or the empty one where it would go.
    std::size_t Slot(std::string_view key) const;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_;  // a power of two, at most half of them used
  };
  struct Section {
    Values values;          // the value before the cut
    std::string_view text;  // the section's header and lines
  };
  const Section* Find(std::string_view section) const;

  ByName<Section> sections_;       // first section wins
  std::deque<std::string> lines_;  // the texts of lines that held NULs, less the NULs
};

// An ini text held in memory for many reads and writes, each giving the bytes that
// the functions above would give on the whole text, but at a cost in proportion to
// the section it touches: the text is kept cut into its sections.
class IniDocument {
 public:
  explicit IniDocument(std::string_view text);
  // The same over text that the caller keeps, unchanged, for the document's life: only
  // the sections that are written get copies of their own.
  static IniDocument Borrowing(std::string_view text);

  std::string ReadString(std::string_view section, std::string_view key, bool zeroFlag) const;
  std::string ReadSection(std::string_view section) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteSection(std::string_view section, std::string_view sectionText);

  // The raw value of key's first entry in section (blanks around it removed, quotes
  // kept), or nullopt when the section has no entry of that key; letter case ignored.
  std::optional<std::string> EntryValue(std::string_view section, std::string_view key) const;

  // Whether a header of that name is in the text (the section may have no entries).
  bool HasSection(std::string_view section) const { return Find(section) != std::string::npos; }
  // Whether the section has an entry line; whether one of its entries (as ReadSection
  // gives them) is entry, letter case ignored.
  bool HasEntries(std::string_view section) const;
  bool HasEntry(std::string_view section, std::string_view entry) const;
  // Adds line after the section's entries unless HasEntry(section, line less its outer
  // blanks): the bytes of WriteSection with the section's entries and then line.
  void AppendEntry(std::string_view section, std::string_view line);
  // Deletes the line of the first entry of section whose text (blanks at both ends
  // removed, as ReadSection gives it) is entry, letter case ignored when ignoreCase;
  // the other lines keep their bytes. False when no entry matched.
  bool RemoveEntryLine(std::string_view section, std::string_view entry, bool ignoreCase);
  // Writes section back without its first entry whose text is entry (as ReadSection
  // gives it, letter case ignored): the bytes of WriteSection with the other entries in
  // their order, or with whenEmpty when none is left. False, changing nothing, when no
  // entry matched. Taking many entries out of one section costs each its line.
  bool WriteSectionWithout(std::string_view section, std::string_view entry,
                           std::string_view whenEmpty);
  // Deletes the line of the first entry of section whose key is key (letter case
  // ignored). False when the section has no such key.
  bool RemoveKeyLine(std::string_view section, std::string_view key);
  // Deletes the header line of the first section of that name when the section has
  // no entries; its other lines (blank, comments) then belong to the section above.
  bool RemoveEmptySectionHeader(std::string_view section);

  // The whole text as it stands.
  std::string Text() const;
  // The same as consecutive pieces, valid until the next write.
  std::vector<std::string_view> Pieces() const;
  // Each section whose lines were written holds them joined, as bytes of its own,
  // without their index: for a document that is read whole from now on (the bytes stay
  // the same, and a later edit cuts the section again).
  void JoinWrittenLines();

  // Where a document made by Borrowing(original) now differs from it: the bytes
  // [from, from + length) of original became now, which begins at `at` of the text.
  // In order, without overlaps; nullopt for a document that does not borrow original.
  struct Change {
    std::size_t from = 0;
    std::size_t length = 0;
    std::size_t at = 0;
    std::string now;
  };
  std::optional<std::vector<Change>> ChangesFrom(std::string_view original) const;
  // The same with the bytes now as consecutive views of the document's, valid until the
  // next write: nothing of a long change is copied.
  struct ChangeView {
    std::size_t from = 0;
    std::size_t length = 0;
    std::size_t at = 0;
    std::vector<std::string_view> now;
  };
  std::optional<std::vector<ChangeView>> ChangeViewsFrom(std::string_view original) const;

  // Hash and equality of names with ASCII letter case ignored, for lookups by a view.
  struct NoCase {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const;
    bool operator()(std::string_view a, std::string_view b) const;
  };

 private:
  // Deletes the first entry line of section for which matches(entry text) is true.
  template <typename Matches>
  bool RemoveFirstEntry(std::string_view section, Matches matches);
  // Cuts piece i again where edits put header lines into it.
  void Recut(std::size_t i);
  void Reindex();
  // The piece that holds the first section of that name; npos when none.
  std::size_t Find(std::string_view section) const;

  // A section cut into its lines, with an index of its entries: what the edits of one
  // line use, so that each costs the line and not the section.
  struct Lines;
  // Piece i cut into lines for taking lines out of, unless that could join the lines
  // around one into another line (then nullptr).
  Lines* LinesForRemoval(std::size_t i);
  static void NormalizeUnwritten(Lines& lines);

  // A piece of the text: borrowed from the text the document was made from until a
  // write gives it bytes of its own; cut into lines once an edit of one line needs it.
  class Piece {
   public:
    explicit Piece(std::string_view borrowed);
    explicit Piece(std::string own);
    Piece(const Piece& other);
    Piece& operator=(const Piece& other);
    Piece(Piece&& other) noexcept;
    Piece& operator=(Piece&& other) noexcept;
    ~Piece();
    // Not for a piece whose lines were written (Written()): Flatten it first.
    std::string_view Text() const { return own_ ? std::string_view(*own_) : borrowed_; }
    bool Borrowed() const { return !own_ && !Written(); }
    // The piece's bytes, made its own first if they were borrowed.
    std::string& Own() {
      Flatten();
      if (!own_) own_ = std::make_unique<std::string>(borrowed_);
      return *own_;
    }
    // The piece's lines, cut on the first call.
    Lines& Index();
    Lines* Indexed() const { return lines_.get(); }
    bool Written() const;
    // Joins written lines into bytes of the piece's own; drops the lines.
    void Flatten();
    // The first line (a section's header).
    std::string_view Head() const;
    void AppendTo(std::vector<std::string_view>& pieces) const;

   private:
    // Small: a member of many sections has a piece for each.
    std::string_view borrowed_;
    std::unique_ptr<std::string> own_;  // null while the bytes are borrowed
    std::unique_ptr<Lines> lines_;
  };
  bool SetInLines(std::size_t i, std::string_view key, std::string_view value);
  bool AppendInLines(std::size_t i, std::string_view section, std::string_view line);

  IniDocument() = default;
  void Cut(std::string_view text);

  std::shared_ptr<const std::string> copy_;  // the text, unless it is borrowed
  std::vector<Piece> pieces_;  // the lines before the first header, then one per section
  std::unordered_map<std::string, std::size_t, NoCase, NoCase> first_;  // name -> its first piece
};

// The same over the bytes of a file held in memory; the writes return the new bytes.
std::string ReadIniStringIn(std::string_view text, std::string_view section, std::string_view key,
                            bool zeroFlag);
std::string ReadIniSectionIn(std::string_view text, std::string_view section);
std::string WithIniString(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value);
std::string WithIniSection(std::string_view text, std::string_view section,
                           std::string_view sectionText);

}  // namespace orvane
