#pragma once

#include <functional>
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

  // What the edits apply goes into the members' records as apply lines already in the
  // record's form (RecordedMember::appliedLines) rather than as RecordedApply: a tenth of
  // the room for a long package. Only for a record that is written and not applied again.
  void KeepAppliedAsLines() { appliedAsLines_ = true; }

  [[nodiscard]] ActionOutcome EditLine(const std::vector<std::string>& fields);
  [[nodiscard]] ActionOutcome AnchoredLine(const std::vector<std::string>& fields);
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
  void AssignContentId(IniDocument& member, RecordedMember& record, const std::string& name);
  void NoteApplied(RecordedMember& record, RecordedApply::What what,
                   const std::vector<std::string>& fields);

  ArchiveImage& image_;
  std::string archive_;
  std::vector<Touched> touched_;
  KeptIds kept_;
  bool appliedAsLines_ = false;
};

// Notes in each edit and asset which installed package (of records) it takes over
// from, and in each member which package edited it last; returns the overlaps for
// the person, one line each ("the asset x.pkg, which A.ini installed").
std::vector<std::string> NoteTakeOvers(InstallRecord& record,
                                       const std::vector<InstallRecord>& installed);

}  // namespace orvane
