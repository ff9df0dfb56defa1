#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "action/outcome.h"
#include "archive/archive_image.h"
#include "package/package.h"
#include "record/install_record.h"

// The member edits of an install, each applied as member_edits.h does it, with what
// it found before it written into the install record.
namespace orvane {

class RecordingEdits {
 public:
  // archive: the archive's name relative to the game folder ("config\coalesced.ini").
  RecordingEdits(ArchiveImage& image, std::string archive);

  // The edits and what they apply go into the members' records in their compact form
  // (RecordedMember::compact) rather than as RecordedEdit and RecordedApply values: a
  // few bytes a line for a long package. Only for a record that is written and not
  // applied again. texts keeps alive the package lines given to the edits.
  void KeepCompact(std::shared_ptr<const void> texts) {
    compact_ = true;
    texts_ = std::move(texts);
  }

  [[nodiscard]] ActionOutcome EditLine(const std::vector<std::string>& fields);
  [[nodiscard]] ActionOutcome AnchoredLine(const std::vector<std::string>& fields);
  // The same for a package line, whose texts the compact form keeps as views.
  [[nodiscard]] ActionOutcome EditLine(const orvane::EditLine& line);
  [[nodiscard]] ActionOutcome AnchoredLine(const orvane::EditLine& line);
  [[nodiscard]] ActionOutcome CreateSections(const std::vector<std::string>& names);
  void AssignContentIds(const std::vector<std::string>& names);
  // Applies again what a record says an install applied (the member must be the
  // record's): Halted when the member is missing.
  [[nodiscard]] ActionOutcome Apply(const RecordedApply& applied);
  // A name that AssignContentIds would give a new ID gets, where kept names one,
  // that one: a package's content IDs keep their numbers when the member is rebuilt.
  using KeptIds = std::function<std::optional<std::string>(std::string_view name)>;
  void KeepIds(KeptIds kept) { kept_ = std::move(kept); }

  // The members the edits touched, in the order first touched, with their bytes
  // before and after and the byte changes between them. Once: the records move out.
  std::vector<RecordedMember> Finish();

 private:
  struct Touched {
    RecordedMember record;
    // The bytes before: a view of the image's decoded bytes where it can keep them
    // (they are also what the member stores), else a copy.
    std::optional<std::string_view> original;
    std::string before;
    IniDocument* document = nullptr;  // the image's, looked up once
  };
  // The member of that name, its bytes before kept on its first edit.
  IniDocument* Member(std::string_view name, RecordedMember** record);
  using Fields = std::vector<std::string_view>;
  // line: the package line the fields were split from, or null.
  ActionOutcome Edit(const Fields& fields, const orvane::EditLine* line);
  ActionOutcome Anchored(const Fields& fields, const orvane::EditLine* line);
  void AssignContentId(IniDocument& member, RecordedMember& record, const std::string& name);
  // The apply of a line's fields and its edit of fields 1 to 3.
  void NoteLine(RecordedMember& record, RecordedApply::What what, const Fields& fields,
                const orvane::EditLine* line, RecordedEdit::Kind kind,
                RecordedEdit::Before before, std::string old);
  void NoteEdit(RecordedMember& record, RecordedEdit edit);
  void NoteApplied(RecordedMember& record, RecordedApply::What what,
                   const std::vector<std::string>& fields);
  static const Fields& ViewsOf(const std::vector<std::string>& fields, Fields& views);

  ArchiveImage& image_;
  std::string archive_;
  std::vector<Touched> touched_;
  KeptIds kept_;
  bool compact_ = false;
  std::shared_ptr<const void> texts_;
  Fields fields_;  // the fields of the line at hand, room kept from line to line
};

// Notes in each edit and asset which installed package (of records) it takes over
// from, and in each member which package edited it last; returns the overlaps for
// the person, one line each ("the asset x.pkg, which A.ini installed").
std::vector<std::string> NoteTakeOvers(InstallRecord& record,
                                       const std::vector<InstallRecord>& installed);

}  // namespace orvane
