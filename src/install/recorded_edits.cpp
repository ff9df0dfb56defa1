/*
 * Applies a package's edits to the members of an archive image and records with each what it found
 * beforehand, so that the install record holds both the edit and the earlier state. An edit looks
 * up its member, whose bytes are kept at the first touch, inspects the document, applies the
 * change and only then notes it. Finish compares the bytes before and after and moves the records
 * out, so it comes last. NoteTakeOvers works on a whole record and matches its assets and edits
 * with the packages installed earlier.
 */
#include "install/recorded_edits.h"

#include <algorithm>

#include "base/text.h"
#include "install/content_ids.h"
#include "install/member_edits.h"
#include "package/content_id.h"

namespace orvane {
namespace {

using Kind = RecordedEdit::Kind;

// Whether the concatenation of pieces ends with CR LF, which a member stores as 00 00.
bool EndsWithLineBreak(const std::vector<std::string_view>& pieces) {
  // Gathers bytes from the back until two are held, so a line break split over two pieces, CR
  // ending one and LF alone in the next, is still found.
  std::string last;
  for (auto it = pieces.rbegin(); it != pieces.rend() && last.size() < 2; ++it) {
    const std::size_t take = std::min<std::size_t>(2 - last.size(), it->size());
    last.insert(0, it->substr(it->size() - take));
  }
  return last == "\r\n";
}
using Before = RecordedEdit::Before;

// What a set of the key finds before it: whether the section and the key are there,
// and the key's value.
std::pair<Before, std::string> KeyBefore(const IniDocument& member, std::string_view section,
                                         std::string_view key) {
  // An empty result from EntryValue would not say whether the section or the key is missing, so
  // the section is asked for first.
  if (!member.HasSection(section)) return {Before::NewSection, {}};
  if (auto old = member.EntryValue(section, key)) return {Before::Held, std::move(*old)};
  return {Before::Absent, {}};
}

// The fields of a package line's value as SplitFields gives them, as views.
void SplitViews(std::string_view value, std::vector<std::string_view>& fields) {
  // The views point into value, whose text must outlive them. "a||b" gives three fields with the
  // middle one empty, and an empty value gives one empty field.
  fields.clear();
  for (std::size_t start = 0;;) {
    const std::size_t bar = value.find('|', start);
    fields.push_back(value.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) return;
    start = bar + 1;
  }
}

}  // namespace

RecordingEdits::RecordingEdits(ArchiveImage& image, std::string archive)
    : image_(image), archive_(std::move(archive)) {}

// A name met before, in whatever case, gives its existing entry, so the bytes kept stay those from
// before the first edit. The pointer put in record leads into touched_ and holds only until
// another member is added, as push_back may move the entries.
IniDocument* RecordingEdits::Member(std::string_view name, RecordedMember** record) {
  for (auto& t : touched_) {
    if (EqualsIgnoringCase(t.record.member, name)) {
      *record = &t.record;
      return t.document;
    }
  }
  Touched t;
  // The bytes are taken before the document is handed out for editing. A copy is made only where
  // no view can be had, and a member with neither gives null and leaves no entry in touched_.
  t.original = image_.UntouchedMember(name);
  if (!t.original) {
    auto before = image_.StoredMember(name);
    if (!before) return nullptr;
    t.before = std::move(*before);
  }
  t.record.archive = archive_;
  t.record.member = std::string(name);
  t.document = image_.Member(name);
  touched_.push_back(std::move(t));
  *record = &touched_.back().record;
  return touched_.back().document;
}

// The views borrow the strings of fields, so both vectors have to live until the edit is done.
const RecordingEdits::Fields& RecordingEdits::ViewsOf(const std::vector<std::string>& fields,
                                                      Fields& views) {
  views.assign(fields.begin(), fields.end());
  return views;
}

ActionOutcome RecordingEdits::EditLine(const std::vector<std::string>& fields) {
  Fields views;
  return Edit(ViewsOf(fields, views), nullptr);
}

ActionOutcome RecordingEdits::AnchoredLine(const std::vector<std::string>& fields) {
  Fields views;
  return Anchored(ViewsOf(fields, views), nullptr);
}

ActionOutcome RecordingEdits::EditLine(const orvane::EditLine& line) {
  // The next package line overwrites fields_, so nothing may hold on to its views after the call:
  // NoteLine copies them into strings or hands on line->value instead.
  SplitViews(line.value, fields_);
  return Edit(fields_, &line);
}

ActionOutcome RecordingEdits::AnchoredLine(const orvane::EditLine& line) {
  SplitViews(line.value, fields_);
  return Anchored(fields_, &line);
}

// Fields 0 to 3 are member, section, key and value, and the last field picks the kind: "m|s|k|v|1"
// is noted as a key with its old value, while "m|s|k|v|0" is noted as the line k=v. What was there
// is read ahead of ApplyEditLine, because afterwards the old value could no longer be found.
ActionOutcome RecordingEdits::Edit(const Fields& fields, const orvane::EditLine* line) {
  if (fields.size() < 4) return ActionOutcome::Halted;
  RecordedMember* record = nullptr;
  IniDocument* member = Member(fields[0], &record);
  if (!member) return ActionOutcome::Halted;
  Kind kind = Kind::Line;
  std::pair<Before, std::string> before{Before::Added, {}};
  if (fields.back() == "1") {
    kind = Kind::Key;
    before = KeyBefore(*member, fields[1], fields[2]);
  } else if (!member->HasSection(fields[1])) {
    before.first = Before::NewSection;
  } else {
    std::string entry;
    entry.reserve(fields[2].size() + 1 + fields[3].size());
    entry.append(fields[2]).append(1, '=').append(fields[3]);
    // A line the section already holds is noted as Present, so the record does not claim that this
    // edit brought it in. For key A and value 1 the text looked for is "A=1".
    if (member->HasEntry(fields[1], TrimIniBlanks(entry))) before.first = Before::Present;
  }
  // The finder ignores the name it is asked for and returns the member found above, which saves a
  // second lookup.
  const auto finder = [&](std::string_view) { return member; };
  // A halted edit leaves no note in the record, though its member stays in touched_ and still
  // comes out of Finish.
  if (ApplyEditLine(finder, fields) == ActionOutcome::Halted) return ActionOutcome::Halted;
  NoteLine(*record, RecordedApply::What::Edit, fields, line, kind, before.first,
           std::move(before.second));
  return ActionOutcome::Done;
}

ActionOutcome RecordingEdits::Anchored(const Fields& fields, const orvane::EditLine* line) {
  if (fields.size() < 6) return ActionOutcome::Halted;
  RecordedMember* record = nullptr;
  IniDocument* member = Member(fields[0], &record);
  if (!member) return ActionOutcome::Halted;
  // The section is made after the anchor, which gets "1=1" when it had no lines.
  const bool set = member->HasEntries(fields[1]);
  // Both tests are made before the edit, because ApplyAnchoredLine changes what they look at. A
  // section without entries counts as new here, and only then does the anchor in fields[4] matter.
  const bool placeholder = !set && member->ReadSection(fields[4]).empty();
  std::pair<Before, std::string> before{Before::NewSection, {}};
  if (set) before = KeyBefore(*member, fields[1], fields[2]);
  const auto finder = [&](std::string_view) { return member; };
  if (ApplyAnchoredLine(finder, fields) == ActionOutcome::Halted) return ActionOutcome::Halted;
  // The placeholder is an edit of its own, noted ahead of the line that caused it, with the anchor
  // as its section and no key.
  if (placeholder) {
    NoteEdit(*record, {Kind::Placeholder, std::string(fields[4]), {}, {}, Before::Added, {}, {}});
  }
  NoteLine(*record, RecordedApply::What::Anchored, fields, line, Kind::Key, before.first,
           std::move(before.second));
  return ActionOutcome::Done;
}

void RecordingEdits::NoteLine(RecordedMember& record, RecordedApply::What what,
                              const Fields& fields, const orvane::EditLine* line, Kind kind,
                              Before before, std::string old) {
  // In compact form one AddLine call stands for both the edit and its apply, hence the early
  // return. An edit given as plain fields has no package line behind it, so its edit and its apply
  // are noted one after the other, in either form.
  if (compact_ && line) {
    // The compact form is made at the first note and given texts_, the shared owner of the package
    // lines, because AddLine receives mere views of them.
    if (!record.compact) record.compact.emplace(texts_);
    record.compact->AddLine(what, line->value, kind, before, old);
    return;
  }
  NoteEdit(record, {kind, std::string(fields[1]), std::string(fields[2]),
                    std::string(fields[3]), before, std::move(old), {}});
  NoteApplied(record, what, std::vector<std::string>(fields.begin(), fields.end()));
}

void RecordingEdits::NoteEdit(RecordedMember& record, RecordedEdit edit) {
  if (compact_) {
    if (!record.compact) record.compact.emplace(texts_);
    record.compact->AddEdit(edit.kind, edit.section, edit.key, edit.value, edit.before, edit.old);
    return;
  }
  record.edits.push_back(std::move(edit));
}

// The first name is the anchor and the rest are the sections to make. The states are gathered in
// edits before anything is applied, since afterwards the new sections could not be told from older
// ones, and they are noted only when the apply succeeds. With names A, B and C, of which only B
// has content, the notes are a placeholder for A, Present for B and Added for C.
ActionOutcome RecordingEdits::CreateSections(const std::vector<std::string>& names) {
  RecordedMember* record = nullptr;
  IniDocument* member = Member(kContentIdMember, &record);
  if (!member || names.empty()) return ActionOutcome::Halted;
  std::vector<RecordedEdit> edits;
  if (member->ReadSection(names[0]).empty()) {
    edits.push_back({Kind::Placeholder, names[0], {}, {}, Before::Added, {}, {}});
  }
  for (std::size_t i = 1; i < names.size(); ++i) {
    const bool made = member->ReadSection(names[i]).empty();
    edits.push_back(
        {Kind::Section, names[i], {}, {}, made ? Before::Added : Before::Present, {}, {}});
  }
  const auto finder = [&](std::string_view) { return member; };
  if (orvane::CreateSections(finder, names) == ActionOutcome::Halted) return ActionOutcome::Halted;
  for (auto& e : edits) NoteEdit(*record, std::move(e));
  NoteApplied(*record, RecordedApply::What::Sections, names);
  return ActionOutcome::Done;
}

void RecordingEdits::AssignContentIds(const std::vector<std::string>& names) {
  RecordedMember* record = nullptr;
  IniDocument* member = Member(kContentIdMember, &record);
  // Without the member nothing is assigned or noted, and unlike the edits above this method has no
  // outcome to return.
  if (!member) return;
  // One name at a time, as the assignment itself goes: each sees the names before it.
  for (const auto& name : names) AssignContentId(*member, *record, name);
}

void RecordingEdits::AssignContentId(IniDocument& member, RecordedMember& record,
                                     const std::string& name) {
  RecordedEdit edit{
      Kind::ContentId, std::string(kContentIdSection), name, {}, Before::Added, {}, {}};
  if (auto old = member.EntryValue(kContentIdSection, name)) {
    edit.before = Before::Held;
    edit.old = std::move(*old);
  }
  // kept_ is asked only for a name that has no entry yet, and only when KeepIds has set it. If it
  // returns nothing, the name gets its ID from the usual assignment.
  const auto kept = edit.before == Before::Added && kept_ ? kept_(name) : std::nullopt;
  if (kept) {
    member.WriteString(kContentIdSection, name, *kept);
  } else {
    orvane::AssignContentIds(member, {name});
  }
  // The ID is read back from the document because the assignment chooses it. For a name that was
  // Held, value stays empty and old carries the earlier ID.
  if (edit.before == Before::Added) {
    edit.value = member.EntryValue(kContentIdSection, name).value_or("");
  }
  NoteEdit(record, std::move(edit));
  NoteApplied(record, RecordedApply::What::ContentId, {name});
}

void RecordingEdits::NoteApplied(RecordedMember& record, RecordedApply::What what,
                                 const std::vector<std::string>& fields) {
  if (compact_) {
    if (!record.compact) record.compact.emplace(texts_);
    record.compact->AddApply(what, fields);
  } else {
    record.applied.push_back({what, fields});
  }
}

// A recorded apply runs through the same methods as a first install, so it is recorded anew with
// the state it finds now. Content IDs are noted one name at a time, which is why a count of fields
// other than one halts.
ActionOutcome RecordingEdits::Apply(const RecordedApply& applied) {
  using W = RecordedApply::What;
  switch (applied.what) {
    case W::Edit:
      return EditLine(applied.fields);
    case W::Anchored:
      return AnchoredLine(applied.fields);
    case W::Sections:
      return CreateSections(applied.fields);
    case W::ContentId: {
      RecordedMember* record = nullptr;
      IniDocument* member = Member(kContentIdMember, &record);
      if (!member || applied.fields.size() != 1) return ActionOutcome::Halted;
      AssignContentId(*member, *record, applied.fields[0]);
      return ActionOutcome::Done;
    }
  }
  return ActionOutcome::Halted;
}

// A member's record is completed in one of two ways. Where the view of the old bytes is held and
// the document can tell its changes, just those stretches are compared; otherwise the whole member
// is. Sizes and checksums describe the whole stored form either way. The records leave in the
// order of touched_, which is left with moved-out records, so a second call would give nothing
// useful.
std::vector<RecordedMember> RecordingEdits::Finish() {
  std::vector<RecordedMember> members;
  for (auto& t : touched_) {
    // The edits are over: a long package's written lines go from an index of each to
    // one text a section.
    if (t.document) t.document->JoinWrittenLines();
    RecordedMember m = std::move(t.record);
    // Where the member's document still borrows its decoded bytes, only the sections
    // that were written are compared: nothing of the whole is copied.
    if (t.original) {
      const IniDocument* document = image_.Member(m.member);
      // An empty optional here leads to the comparison of the whole member further down.
      auto changes = document ? document->ChangesFrom(*t.original) : std::nullopt;
      const auto before = StoredPieces({*t.original});
      const auto after =
          StoredPieces(document ? document->Pieces() : std::vector<std::string_view>{});
      const std::size_t beforeSize = t.original->size();
      std::size_t afterSize = 0;
      for (const auto piece : after) afterSize += piece.size();
      // A final CR LF is stored as 00 00: where it lies in the last change, that change
      // is compared as stored; where both texts end in the same untouched bytes, it
      // changes nothing between them.
      std::optional<std::string> lastBefore;
      const bool lineEnds =
          EndsWithLineBreak({*t.original}) || (document && EndsWithLineBreak(document->Pieces()));
      if (changes && !changes->empty() && lineEnds) {
        auto& last = changes->back();
        const std::size_t lastEnd = last.from + last.length;
        // from and length count in the old text, at and now in the new one. With 100 old and 105
        // new bytes, a change from 90 of length 10, put at 90 with 15 new bytes, reaches the end
        // of both.
        const bool atEnds = lastEnd == beforeSize && last.at + last.now.size() == afterSize;
        // Each side needs two bytes of its own for the stored 00 00 to lie wholly inside the
        // change; a shorter side would have it reach into bytes before the change.
        if (atEnds && last.length >= 2 && last.now.size() >= 2) {
          std::string bytes;
          // The old side runs from last.from to the end of the text, so StoredPieces sees its
          // final line break and gives it as stored.
          for (const auto piece : StoredPieces({t.original->substr(last.from)})) bytes += piece;
          lastBefore = std::move(bytes);
          // As stored, in place: a long append is not copied again.
          if (last.now.ends_with("\r\n")) last.now.replace(last.now.size() - 2, 2, 2, '\0');
        } else if (atEnds || beforeSize - lastEnd < 2) {
          // If 100 old bytes have their last change end at 99, one byte follows it and the two
          // bytes of the line break fall on different sides of the edge.
          changes.reset();  // a line end on the edge of a change: compare the whole
        }
      }
      if (changes) {
        m.sizeBefore = beforeSize;
        m.crcBefore = Crc32(before);
        m.sizeAfter = afterSize;
        m.crcAfter = Crc32(after);
        for (std::size_t i = 0; i < changes->size(); ++i) {
          const auto& change = (*changes)[i];
          // Only the last change can hold the final line break, so only that one uses lastBefore;
          // the others are views of the old text as it stands.
          const std::string_view was = i + 1 == changes->size() && lastBefore
                                           ? std::string_view(*lastBefore)
                                           : t.original->substr(change.from, change.length);
          for (auto& hunk : DiffBytes(was, change.now)) {
            // DiffBytes counts from the start of the change, so the offset is moved to its place
            // in the new text: a hunk at 3 in a change at 40 lands at 43.
            hunk.offset += change.at;
            m.hunks.push_back(std::move(hunk));
          }
        }
        members.push_back(std::move(m));
        continue;
      }
    }
    const std::string_view before =
        t.original ? *t.original : std::string_view(t.before);  // a document that no longer borrows
    // A member that the image cannot give counts as empty, with a sizeAfter of 0.
    const std::string after = image_.StoredMember(m.member).value_or("");
    m.sizeBefore = before.size();
    m.crcBefore = Crc32(before);
    m.sizeAfter = after.size();
    m.crcAfter = Crc32(after);
    m.hunks = DiffBytes(before, after);
    members.push_back(std::move(m));
  }
  return members;
}

namespace {

// The package among installed whose version of the asset no other's was put over:
// the one that placed it last.
std::string LastToPlace(const std::vector<InstallRecord>& installed, const std::string& asset) {
  std::vector<std::string> under;
  for (const auto& r : installed) {
    for (const auto& a : r.assets) {
      if (EqualsIgnoringCase(a.name, asset) && !a.from.empty()) under.push_back(LowerAscii(a.from));
    }
  }
  // Sorted for the binary search below, with names in lower case on both sides. If B took the
  // asset over from A, under holds "a", A is passed over and B is returned. When no package
  // qualifies, the name is empty.
  std::sort(under.begin(), under.end());
  for (const auto& r : installed) {
    if (std::binary_search(under.begin(), under.end(), LowerAscii(r.package))) continue;
    for (const auto& a : r.assets) {
      if (EqualsIgnoringCase(a.name, asset)) return r.package;
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> NoteTakeOvers(InstallRecord& record,
                                       const std::vector<InstallRecord>& all) {
  // A record of the same package (installed again) is not below the new one.
  const auto same = [&](const InstallRecord& r) {
    return EqualsIgnoringCase(r.package, record.package);
  };
  // The records are copied only when this package is among them; otherwise all is used as it is.
  const bool again = std::any_of(all.begin(), all.end(), same);
  std::vector<InstallRecord> others;
  if (again) {
    others = all;
    std::erase_if(others, same);
  }
  const std::vector<InstallRecord>& installed = again ? others : all;
  std::vector<std::string> overlaps;
  for (auto& asset : record.assets) {
    // An asset that replaced no file took nothing over, so its from is left alone.
    if (!asset.replaced) continue;
    asset.from = LastToPlace(installed, asset.name);
    if (!asset.from.empty()) {
      overlaps.push_back("the asset " + Quoted(asset.name) + ", which " + asset.from +
                         " installed");
    }
  }
  for (auto& member : record.members) {
    // The member's versions, the last installed on top: the install goes on that one.
    const auto layers =
        MemberLayers(installed, member).value_or(std::vector<ConstMemberLayer>{});
    member.from = layers.empty() ? std::string() : layers.back().record->package;
    // This has to come before the loop, which reports only edits whose from is filled in.
    NoteEditOwners(member, layers);
    for (std::size_t i = 0; i < member.EditCount(); ++i) {
      if (member.Edit(i).from.empty()) continue;
      // The full RecordedEdit is built only for an edit to be reported, so a long member without
      // overlaps is passed through without that cost.
      const RecordedEdit edit = member.Edit(i).Owned();
      // Reads as archive:member:section:key, and stops after the section when the edit is the
      // section itself.
      const std::string where = ArchiveShortName(member.archive) + ":" + member.member + ":" +
                                edit.section + (edit.kind == Kind::Section ? "" : ":" + edit.key);
      switch (edit.kind) {
        case Kind::Key:
          overlaps.push_back("the key " + where + ", which " + edit.from + " set");
          break;
        case Kind::Line:
          overlaps.push_back("the line " + Quoted(edit.key + "=" + edit.value) + " in " +
                             ArchiveShortName(member.archive) + ":" + member.member + ":" +
                             edit.section + ", which " + edit.from + " added");
          break;
        case Kind::Section:
          overlaps.push_back("the section " + where + ", which " + edit.from + " created");
          break;
        case Kind::ContentId:
          overlaps.push_back("the content ID of " + Quoted(edit.key) + ", which " + edit.from +
                             " added");
          break;
        // A placeholder can have a from like other edits, but it gives no line for the person.
        case Kind::Placeholder:
          break;
      }
    }
  }
  return overlaps;
}

}  // namespace orvane
