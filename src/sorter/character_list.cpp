/*
 * Turns the ID table of the main archive into sorted "ID=name" items, lets an ID be replaced and
 * writes the table back. Load flips each "name=ID" line into an item and keeps the raw section
 * text; Save goes ahead only while the archive still holds that same text, so a Load must come
 * first. Each item enters through Add, which keeps the order that DuplicateCheck relies on. Save
 * puts the new archive and the matching install records into one transaction.
 */
#include "sorter/character_list.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "archive/archive.h"
#include "archive/archive_image.h"
#include "base/text.h"
#include "action/action.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/game_folder.h"
#include "profile/profile.h"
#include "originals/originals.h"
#include "record/install_record.h"
#include "record/record_index.h"
#include "transaction/transaction.h"

namespace orvane {
namespace {

// 2147483647, the highest ID Edit accepts, has ten digits, so padded IDs sort as text in the order
// of their numbers. Unpadded, "10" would come before "9".
constexpr std::size_t kIdWidth = 10;

// "42" becomes "0000000042". The size test also keeps the unsigned subtraction from wrapping for
// longer text, which passes through unchanged.
std::string PadId(std::string_view idText) {
  std::string out;
  if (idText.size() < kIdWidth) out.assign(kIdWidth - idText.size(), '0');
  out += idText;
  return out;
}

// A whole number from 0 to 2147483647 written in decimal digits only.
std::optional<std::int32_t> EnteredId(std::string_view answer) {
  // Applies to the raw length, so 65 digits are refused even when leading zeros make the number
  // small.
  if (answer.size() > 64) return std::nullopt;
  const auto value = ParseDigits(answer, INT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

Path MemberPath(const ArchiveCycle& cycle) {
  return JoinFixed(cycle.Game().WorkFolder(), kContentIdMember);
}

// The version of the content ID member with its table as a save of sectionText
// would write it: the version's own entries, in the order of sectionText and with
// its IDs, then any entry sectionText lacks, as it was.
std::optional<std::string> WithSavedTable(std::string_view version,
                                          const std::vector<std::string>& saved) {
  IniDocument doc = IniDocument::Borrowing(version);
  const auto entries = SplitSectionText(doc.ReadSection(kContentIdSection));
  // A version without table entries comes back byte for byte and gains no table.
  if (entries.empty()) return std::string(version);
  const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  // Each entry is used once at most, so repeated names pair up with the saved lines in order. With
  // entries A=5, C=7 and saved lines B=2, A=1 the result is A=1, C=7: B is not added, and C keeps
  // its ID.
  std::vector<bool> taken(entries.size(), false);
  std::string text;
  const auto add = [&](std::string_view entry) {
    if (!text.empty()) text.push_back('\0');
    text += entry;
  };
  for (const auto& line : saved) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (taken[i] || !EqualsIgnoringCase(nameOf(entries[i]), nameOf(line))) continue;
      taken[i] = true;
      add(line);
      break;
    }
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!taken[i]) add(entries[i]);
  }
  doc.WriteSection(kContentIdSection, text);
  std::string bytes;
  for (const auto piece : StoredPieces(doc.Pieces())) bytes += piece;
  return bytes;
}

// The install records of the packages under the table follow the save: each version
// of "mk9game.ini" they keep gets the saved IDs, so that a later removal still finds
// the bytes its records name and the IDs stay as saved. Where the records no longer
// match the member (it was changed without the tool), they are left as they are.
void KeepRecordsInStep(Transaction& tx, const std::string& before, const std::string& after,
                       const std::string& sectionText) {
  const GameFolder& game = tx.Game();
  const RecordedMember table{"config\\coalesced.ini", std::string(kContentIdMember), 0, 0, 0, 0,
                             "", {}, {}, {}};
  const std::vector<std::string> saved = SplitSectionText(sectionText);
  const auto change = [&](std::string_view version) { return WithSavedTable(version, saved); };
  // The records are touched only if the same rewriting turns the old member into exactly the bytes
  // being saved. Each early return up to the loop of Put calls leaves the transaction as it was.
  if (change(before) != after) return;
  std::optional<RecordIndex> index;
  std::vector<InstallRecord> records;
  std::optional<std::vector<std::size_t>> changed;
  try {
    index = RecordIndex::Load(game);
    for (const auto& summary : index->Summaries()) {
      bool onTable = false;
      // Only packages that have the table among their members are loaded whole. The others are
      // kept as summaries, so that the positions in changed still index records.
      for (const auto& m : summary.members) onTable = onTable || SameMember(m, table);
      auto whole = onTable ? index->Whole(summary.package) : std::nullopt;
      records.push_back(whole ? std::move(*whole) : summary);
    }
    changed = RewriteVersions(records, table, before, change);
  } catch (const Error&) {
    return;  // a damaged record: the removals will say so; the table is saved all the same
  }
  // No result and an empty list end alike, with no record written.
  if (!changed || changed->empty()) return;
  // Tells a name missing from the save (nullopt) from a line without "=" (an empty ID).
  const auto savedId = [&](std::string_view name) -> std::optional<std::string> {
    for (const auto& line : saved) {
      const auto eq = line.find('=');
      if (EqualsIgnoringCase(std::string_view(line).substr(0, eq), name)) {
        return eq == std::string::npos ? std::string() : line.substr(eq + 1);
      }
    }
    return std::nullopt;
  };
  for (const std::size_t i : *changed) {
    InstallRecord& r = records[i];
    for (auto& m : r.members) {
      if (!SameMember(m, table)) continue;
      for (auto& e : m.edits) {
        if (e.kind != RecordedEdit::Kind::ContentId) continue;
        // A name the save lacks keeps its recorded ID. Otherwise the saved ID goes into value for
        // an entry the edit added, and into old for one that was there before it.
        const auto id = savedId(e.key);
        if (!id) continue;
        (e.before == RecordedEdit::Before::Added ? e.value : e.old) = *id;
      }
    }
    index->Put(tx, r, "the install record of " + r.package);
  }
  index->Stage(tx);
}

}  // namespace

std::string CharacterItem(std::string_view idText, std::string_view name) {
  return PadId(idText) + "=" + std::string(name);
}

std::string ItemIdText(std::string_view item) {
  return std::string(item.substr(0, item.find('=')));
}

// Without "=" the name is empty, whereas ItemIdText then returns the whole item.
std::string ItemName(std::string_view item) {
  const auto first = item.find('=');
  if (first == std::string_view::npos) return {};
  const std::string_view rest = item.substr(first + 1);
  return std::string(rest.substr(0, rest.find('=')));
}

std::string EditPrompt(std::string_view item) {
  return "Enter Your new ID Number for " + ItemName(item) + ":  ";
}

// Needs items_ already sorted by NameLess. The whole item is compared, so items with equal IDs are
// ordered by name, and equal items keep their order of insertion.
void CharacterList::Add(std::string item) {
  const auto at =
      std::upper_bound(items_.begin(), items_.end(), item,
                       [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  items_.insert(at, std::move(item));
}

void CharacterList::Load(ArchiveCycle& cycle) {
  // Cleared before anything can throw. The new items gather in a local vector and loaded_ is set
  // last, so a bad line halfway through leaves no partial list.
  items_.clear();
  loaded_ = false;
  loadedSection_.clear();
  FolderLock lock(cycle.Game());
  // Must precede the read below, which takes the member from the work folder and not from the
  // archive itself.
  cycle.PrepareArchive(cycle.Game().MainArchive());
  const std::string section = ReadIniSection(MemberPath(cycle), kContentIdSection);
  std::vector<std::string> items;
  for (const std::string& line : SplitSectionText(section)) {
    const std::string_view entry(line);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
      // Saving would drop such a line from the table, so the list is not offered.
      throw Error("The character table holds a line without \"=\": \"" + std::string(entry) +
                  "\".  The list cannot be edited safely.");
    }
    // The table line "Foo=42" becomes the item "0000000042=Foo"; with the ID in front, sorting
    // goes by ID.
    const std::string_view rest = entry.substr(equals + 1);
    items.push_back(CharacterItem(rest.substr(0, rest.find('=')), entry.substr(0, equals)));
  }
  for (auto& item : items) Add(std::move(item));
  loadedSection_ = section;
  loaded_ = true;
}

// "0000000042" is offered as "42"; text that does not parse is offered as it stands. An index out
// of range throws std::out_of_range.
std::string CharacterList::EditPreset(std::size_t index) const {
  const std::string idText = ItemIdText(items_.at(index));
  const auto id = ParseWholeNumber(idText);
  return id ? std::to_string(*id) : idText;
}

EditResult CharacterList::Edit(std::size_t index, std::string_view answer, Host& host) {
  // Copied before the erase below destroys the item. at() also checks the index, which the
  // iterator arithmetic does not.
  const std::string name = ItemName(items_.at(index));
  const std::string_view trimmed = TrimBlanks(answer);
  if (trimmed.empty()) return EditResult::Unchanged;
  const auto id = EnteredId(trimmed);
  if (!id) {
    host.ShowMessage("The ID number for " + name + " must be a whole number from 0 to 2147483647.",
                     kAppTitle, Icon::Warning);
    return EditResult::Refused;
  }
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  // Going through the number drops extra zeros: "007" becomes "0000000007". An ID already in use
  // is accepted here and stopped by DuplicateCheck in Save.
  Add(CharacterItem(std::to_string(*id), name));
  return EditResult::Changed;
}

// Comparing neighbours is enough because items with the same ID text share their start up to "="
// and so sort together. PadId leaves no ID text empty, so the first item cannot match the empty
// previous. IDs 1, 5, 5 give 3.
int CharacterList::DuplicateCheck() const {
  std::string previous;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    std::string idText = ItemIdText(items_[i]);
    if (idText == previous) return static_cast<int>(i + 1);
    previous = std::move(idText);
  }
  return 0;
}

ActionOutcome CharacterList::Save(ArchiveCycle& cycle, Host& host) {
  // The checks of the list itself come before the lock and the logged action, so these refusals
  // take no lock and enter no action.
  if (items_.empty()) {
    host.ShowMessage(
        "The character list is empty.  Load the character list before saving it."
        "\r\n\r\nList Not Saved!",
        kAppTitle, Icon::Warning);
    return ActionOutcome::Halted;
  }
  if (const int d = DuplicateCheck(); d > 0) {
    host.ShowMessage("Error!  Duplicate ID Number found on line " + std::to_string(d) + "\r\n" +
                         Quoted(items_[static_cast<std::size_t>(d - 1)]) +
                         "\r\n\r\nList Not Saved!",
                     "Duplicate IDs Found", Icon::Warning);
    return ActionOutcome::Halted;
  }
  std::string section;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Back to the table's form: "0000000042=Foo" is written as "Foo=42", with a NUL between lines
    // and none after the last.
    const auto id = ParseWholeNumber(ItemIdText(items_[i]));
    if (!id) {
      host.ShowMessage("Error!  The ID on line " + std::to_string(i + 1) +
                           " is not a whole number\r\n" + Quoted(items_[i]) +
                           "\r\n\r\nList Not Saved!",
                       kAppTitle, Icon::Warning);
      return ActionOutcome::Halted;
    }
    if (i > 0) section.push_back('\0');
    section += ItemName(items_[i]) + "=" + std::to_string(*id);
  }

  const GameFolder& game = cycle.Game();
  // Held to the end of Save, so recovery, the comparison with the loaded table and the commit all
  // happen under one lock.
  FolderLock lock(game);
  RecoverBeforeAction(game, host);
  return RunLoggedAction(game, host, {"saving of the character IDs", ""}, [&](Host& told) {
    // Another action may have used the work area since the load: start from the archive.
    const Path archive = game.MainArchive();
    told.Progress("Reading the character table");
    ArchiveImage image = ArchiveImage::Read(archive);
    IniDocument* member = image.Member(kContentIdMember);
    if (!loaded_ || !member || member->ReadSection(kContentIdSection) != loadedSection_) {
      told.ShowMessage(
          "The character table in the game's archive has changed since the list was loaded."
          "\r\n\r\nList Not Saved!  Please load the character list again.",
          kAppTitle, Icon::Warning);
      return ActionOutcome::Halted;
    }
    // Must be taken before WriteSection: KeepRecordsInStep needs the bytes from both sides of the
    // change.
    const std::string before = image.StoredMember(kContentIdMember).value_or("");
    member->WriteSection(kContentIdSection, section);
    told.Progress("Writing the character table");
    Transaction tx(game, {"saving of the character IDs", ""});
    tx.Replace(tx.Stage(cycle.Encode(image)), archive, "the character table", image.ChangedMembers());
    KeepRecordsInStep(tx, before, image.StoredMember(kContentIdMember).value_or(""), section);
    NoteWrittenMember(tx, "config\\coalesced.ini", kContentIdMember,
                      *image.StoredMember(kContentIdMember));
    image.CheckUnchanged();
    KeepOriginals(tx, ReadAllRecords(game));
    // The host's last chance to stop: the throw leaves before Commit is reached.
    if (!told.CommitBegins()) throw Cancelled();
    // Warnings from a commit are shown, but the save still counts as done.
    for (const auto& warning : tx.Commit()) told.ShowMessage(warning, kAppTitle, Icon::Warning);
    // Lets a second Save pass the comparison without a new Load. It waits for the commit, so a
    // failure before that keeps the text that was loaded.
    loadedSection_ = member->ReadSection(kContentIdSection);
    told.ShowMessage("IDs Saved!", kAppTitle, Icon::None);
    return ActionOutcome::Done;
  });
}

}  // namespace orvane
