#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/game_folder.h"

// What an install really did, kept in "\dlc\.orvane\<package>.record" from the commit
// that filed the package until the one that removes it: the assets it placed, every
// edit of an archive member with the state before it, and the package each thing was
// taken over from. The removal undoes exactly that; "info" and "owner" read it.
namespace orvane {

// An install record's file name: the package's name and this.
inline constexpr std::string_view kRecordSuffix = ".record";

// CRC-32 as zlib computes it.
std::uint32_t Crc32(std::string_view bytes);
// The same over the concatenation of pieces.
std::uint32_t Crc32(const std::vector<std::string_view>& pieces);

struct RecordedAsset {
  enum class Source { Patched, Shipped };
  Source source = Source::Shipped;
  std::string name;       // relative to the asset folder, as the package names it
  bool replaced = false;  // the asset was there before; its old version is kept
  std::string kept;       // where, relative to the game folder ("" when created)
  std::uint64_t size = 0;
  std::uint32_t crc = 0;  // of what the install placed
  std::string from;       // the installed package whose asset it replaced, or ""
  std::size_t line = 0;   // of the record file it was read from; 0 when not read
};

// A byte change of a member: at offset (in the bytes after the install) the bytes
// after were, before the install, the bytes before.
struct RecordedHunk {
  std::uint64_t offset = 0;
  std::string before;
  std::string after;
};

struct RecordedEdit {
  enum class Kind {
    Key,          // a key was given value
    Line,         // the line key=value was appended
    Section,      // "CreateSection": the section key
    Placeholder,  // "1=1" written into the empty anchor section
    ContentId,    // "AddID": the content ID entry of key; value its ID
  };
  enum class Before {
    Absent,      // Key: the key was not in the section
    Held,        // Key: the key held old; ContentId: the name was there with old
    NewSection,  // Key, Line: the write created the section
    Added,       // Line, Section, Placeholder, ContentId: this install added it
    Present,     // Line, Section: it was there already, nothing written
  };
  Kind kind = Kind::Key;
  std::string section;
  std::string key;
  std::string value;
  Before before = Before::Absent;
  std::string old;
  std::string from;      // the installed package that had changed it before, or ""
  std::size_t line = 0;  // of the record file it was read from; 0 when not read

  // Whether the install changed the thing (Present: it found it as it wanted).
  bool Changed() const { return before != Before::Present; }
};

// One operation of the install on a member, as the package gave it, so that the
// member can be rebuilt without a package below it.
struct RecordedApply {
  enum class What {
    Edit,       // a set or append: the EditLine's fields
    Anchored,   // an anchored line: the EditLine's fields
    Sections,   // "CreateSection": its fields
    ContentId,  // one name of "AddID"
  };
  What what = What::Edit;
  std::vector<std::string> fields;
  bool operator==(const RecordedApply&) const = default;
};

// An edit as RecordedEdit holds it, by views: of a RecordedEdit, or of the texts that
// CompactEdits keeps.
struct RecordedEditView {
  RecordedEdit::Kind kind = RecordedEdit::Kind::Key;
  std::string_view section, key, value;
  RecordedEdit::Before before = RecordedEdit::Before::Absent;
  std::string_view old, from;

  RecordedEditView() = default;
  RecordedEditView(const RecordedEdit& e)  // NOLINT: a view of any edit
      : kind(e.kind), section(e.section), key(e.key), value(e.value), before(e.before),
        old(e.old), from(e.from) {}
  bool Changed() const { return before != RecordedEdit::Before::Present; }
  RecordedEdit Owned() const;
};

// The edits and applies of a member as an install makes them, a few bytes each: a
// package line's set or append is its apply and its edit at once, kept as a view of the
// line's value (which lives as long as texts), and the few others are copied into
// blocks of its own. Written as the RecordedEdit and RecordedApply values of the same
// edits would be; a copy shares the texts.
class CompactEdits {
 public:
  explicit CompactEdits(std::shared_ptr<const void> texts = nullptr);

  // The apply of a package line, value its fields joined by "|" (in the kept texts),
  // and its edit of fields 1 to 3 (section, key and value).
  void AddLine(RecordedApply::What what, std::string_view value, RecordedEdit::Kind kind,
               RecordedEdit::Before before, std::string_view old);
  // Any edit or apply, copied.
  void AddEdit(RecordedEdit::Kind kind, std::string_view section, std::string_view key,
               std::string_view value, RecordedEdit::Before before, std::string_view old);
  void AddApply(RecordedApply::What what, const std::vector<std::string>& fields);

  std::size_t EditCount() const { return edits_.size(); }
  RecordedEditView Edit(std::size_t i) const;
  void SetFrom(std::size_t i, std::string from);
  void ClearFroms() { froms_.clear(); }
  // The apply lines of the record, each with its LF; none once dropped.
  void WriteApplyLines(const ByteSink& sink) const;
  void DropApplies() { appliesDropped_ = true; }

 private:
  enum Form : std::uint8_t {
    kLine,   // text: a package line's value, an apply and an edit
    kEdit,   // text: the sizes of section and key (four bytes each), section, key, value
    kApply,  // text: the record's apply line
  };
  struct Item {
    const char* text = nullptr;
    std::uint32_t size = 0;
    Form form = kLine;
    std::uint8_t what = 0, kind = 0, before = 0;  // RecordedApply's and RecordedEdit's
  };
  std::string_view Copy(std::string_view bytes);
  void NoteOld(std::string_view old);
  const std::string* Sparse(const std::vector<std::pair<std::uint32_t, std::string>>& list,
                            std::size_t i) const;

  std::shared_ptr<const void> texts_;
  // Blocks of copied texts; shared by copies, which only ever add to them.
  std::shared_ptr<std::deque<std::string>> blocks_;
  std::deque<Item> items_;
  std::deque<std::uint32_t> edits_;  // the item of each edit
  bool appliesDropped_ = false;
  // The few edits that have them, in the order of the edits.
  std::vector<std::pair<std::uint32_t, std::string>> olds_;
  std::vector<std::pair<std::uint32_t, std::string>> froms_;
};

struct RecordedMember {
  std::string archive;  // relative to the game folder: "config\coalesced.ini"
  std::string member;   // base name in the archive
  std::uint64_t sizeBefore = 0, sizeAfter = 0;
  std::uint32_t crcBefore = 0, crcAfter = 0;
  std::string from;  // the installed package that had edited the member before, or ""
  std::vector<RecordedHunk> hunks;
  std::vector<RecordedEdit> edits;  // in the order of the install
  // What the install applied, in order; empty in records of the first version, whose
  // members can only be taken back edit by edit.
  std::vector<RecordedApply> applied;
  std::size_t line = 0;  // of the record file it was read from; 0 when not read
  // Apply lines already in the record's form, written after those of applied
  // (OwnCompact makes them).
  std::string appliedLines{};
  // The edits and applies of an install, after those of edits and applied; readers of
  // records never see them (RecordIndex::Summaries turns them into edits).
  std::optional<CompactEdits> compact{};

  // Every edit, those of compact after those of edits.
  std::size_t EditCount() const { return edits.size() + (compact ? compact->EditCount() : 0); }
  RecordedEditView Edit(std::size_t i) const {
    return i < edits.size() ? RecordedEditView(edits[i]) : compact->Edit(i - edits.size());
  }
  void SetEditFrom(std::size_t i, std::string from);
  // compact's edits become edits and its applies apply lines, and compact goes.
  void OwnCompact();
};

struct InstallRecord {
  std::string package;  // the package file's name
  std::vector<RecordedAsset> assets;
  std::vector<RecordedMember> members;
};

// The record's text and back. ParseRecord throws Error naming source and the line when
// the text is not a record of a version this program reads, or holds a line that this
// program does not write (an asset outside the asset folder, a kept copy elsewhere than
// under dlc\backup\<package>\<asset>). ParseRecordFile reads the text of the record
// file file, whose package must also be the one the file is named after.
std::string RecordText(const InstallRecord& record);
// The same text handed to sink in pieces, a line or less at a time.
void WriteRecordText(const InstallRecord& record, const ByteSink& sink);
InstallRecord ParseRecord(std::string_view text, const Path& source);
InstallRecord ParseRecordFile(std::string_view text, const Path& file);
// The record's lines after its header and before its "end"; without the hunk and apply
// lines unless withBytes. TakeSummaryLine takes the fields of one such line (not a hunk
// or apply line) into record; false when the line is not one a record holds.
std::string RecordLines(const InstallRecord& record, bool withBytes);
void WriteRecordLines(const InstallRecord& record, bool withBytes, const ByteSink& sink);
bool TakeSummaryLine(InstallRecord& record, const std::vector<std::string>& fields);
// The record's line of an apply, with its LF, appended to out.
void AppendApplyLine(std::string& out, RecordedApply::What what,
                     const std::vector<std::string>& fields);
// A line of fields as a record writes it (TAB-separated, escaped, with its LF), and
// the fields of such a line without its LF; nullopt when an escape is damaged.
std::string RecordLine(std::initializer_list<std::string_view> fields);
std::optional<std::vector<std::string>> RecordFields(std::string_view line);

// Where the record of the package file packageName lives; nullopt for a name that
// cannot be a file there.
std::optional<Path> RecordPath(const GameFolder& game, std::string_view packageName);
// The record of packageName, or nullopt when there is none (an install from before
// records, or by other means).
std::optional<InstallRecord> ReadRecord(const GameFolder& game, std::string_view packageName);
// Every record in the state folder; those of packages no longer installed included.
std::vector<InstallRecord> ReadAllRecords(const GameFolder& game);

// The bytes changes that turn before into after, and back.
std::vector<RecordedHunk> DiffBytes(std::string_view before, std::string_view after);
// before from after and the hunks of DiffBytes(before, after); nullopt when after
// does not hold what the hunks say.
std::optional<std::string> UndoHunks(std::string_view after,
                                     const std::vector<RecordedHunk>& hunks);

// The same as pieces: views into after and into owned (which holds the hunks' bytes
// before), so that a large member comes back without a second whole copy. The views
// are valid while after's bytes and owned live (owned's bytes stay where they are when
// the unique_ptr moves).
struct UndonePieces {
  std::unique_ptr<std::string> owned;
  std::vector<std::string_view> pieces;
  std::size_t size = 0;
};
std::optional<UndonePieces> UndoHunkPieces(std::string_view after,
                                           const std::vector<RecordedHunk>& hunks);

// Whether two edits are about the same thing: an asset name, a key, a line, a
// section, a content ID (letter case ignored as the game ignores it). A set of a key
// to a value and the line key=value appended are the same thing.
bool SameThing(const RecordedEditView& a, const RecordedEditView& b);
bool SameMember(const RecordedMember& a, const RecordedMember& b);
// Whether r says that something it changed came from package.
bool NamesAsFrom(const InstallRecord& r, std::string_view package);

// The versions of one member among records, bottom first: down from the one of the
// package named top (when top is empty, from the one that no other names as its
// "from"), each on the one its "from" names, to the first whose "from" is the game's
// or names no record. nullopt when there is no such top or the links loop; empty
// when no record has the member.
struct MemberLayer {
  InstallRecord* record;
  RecordedMember* member;
};
std::optional<std::vector<MemberLayer>> MemberLayers(std::vector<InstallRecord>& records,
                                                     const RecordedMember& member,
                                                     std::string_view top = {});
struct ConstMemberLayer {
  const InstallRecord* record;
  const RecordedMember* member;
};
std::optional<std::vector<ConstMemberLayer>> MemberLayers(const std::vector<InstallRecord>& records,
                                                          const RecordedMember& member,
                                                          std::string_view top = {});

// Where the bytes of a member change by other means than an install (the sorter's
// table): every version of the member along its stack in records becomes
// change(version), the records' sizes, CRCs and hunks following, so that the stack
// still gives back each version. current: the member's bytes now, the top version.
// The indexes in records of the records changed; nullopt, with nothing changed, when
// the records do not give back every version from current or change gives nullopt.
std::optional<std::vector<std::size_t>> RewriteVersions(
    std::vector<InstallRecord>& records, const RecordedMember& member, std::string_view current,
    const std::function<std::optional<std::string>(std::string_view version)>& change);

// Notes in each edit of member the package below it in layers (bottom first) that
// changed the same thing last, or "" for the game.
void NoteEditOwners(RecordedMember& member, const std::vector<MemberLayer>& layers);
void NoteEditOwners(RecordedMember& member, const std::vector<ConstMemberLayer>& layers);

// The archive's name as "owner" and "info" spell it: "coalesced.ini", "coalesced.eng".
std::string ArchiveShortName(std::string_view archive);

// Who owns a thing now: among the records, the one that changed it and that no later
// record took it over from. For "owner THING": an asset name, or
// ARCHIVE:MEMBER:SECTION:KEY (ARCHIVE as ArchiveShortName gives it). Every owner's
// package name with what it did, one line each (the record's fields as ShownBytes shows
// them).
std::vector<std::string> OwnersOf(const std::vector<InstallRecord>& records,
                                  std::string_view thing);

// What the record says the install changed, for the person, one line each; the record's
// fields in it as ShownBytes shows them.
std::string DescribeRecord(const InstallRecord& record);

}  // namespace orvane
