#include "transaction/transaction.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "base/text.h"
#include "platform/error.h"
#include "transaction/action_log.h"
#include "transaction/journal_claims.h"

namespace orvane {
namespace {

// The first form kept its done count in a file beside it and no checksums; it is
// still read, so that a commit interrupted before an update is completed after it.
constexpr std::string_view kJournalHeader = "orvane journal 2";
constexpr std::string_view kFirstJournalHeader = "orvane journal 1";
constexpr std::string_view kDoneWord = "done";
constexpr std::string_view kActionFile = "action";
constexpr std::string_view kScratchFile = "scratch";

Path StagingFolder(const GameFolder& game) { return game.StateEntry("staging"); }
Path JournalPath(const GameFolder& game) { return game.StateEntry("journal"); }
// The first journal's count of the steps done.
Path DonePath(const GameFolder& game) { return game.StateEntry("journal.done"); }

// A count too large to be one is no count: the steps are taken again.
std::size_t CountOf(std::string_view text) {
  const std::string_view digits = text.substr(0, text.find_first_not_of("0123456789"));
  return static_cast<std::size_t>(ParseDigits(digits, SIZE_MAX).value_or(0));
}

std::uint32_t Checksum(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    const auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n);
    bytes.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(crc);
}

Transaction::Sum SumOf(std::string_view bytes) { return {bytes.size(), Checksum(bytes)}; }

// Whether the file is there and holds what sum says.
bool Holds(const Path& path, const Transaction::Sum& sum) {
  return FileExists(path) && FileLength(path) == sum.size && Checksum(ReadFile(path)) == sum.crc;
}

// Journal fields are bytes; TAB separates them and a line ends at LF.

std::string_view KindWord(Transaction::StepKind kind) {
  switch (kind) {
    case Transaction::StepKind::Keep:
      return "keep";
    case Transaction::StepKind::Replace:
      return "replace";
    case Transaction::StepKind::Move:
      return "move";
    case Transaction::StepKind::Delete:
      return "delete";
    case Transaction::StepKind::RemoveFolderIfEmpty:
      return "rmdir";
  }
  return "";
}

std::string Relative(const GameFolder& game, const Path& path) {
  if (path.empty()) return {};
  const Path relative = path.lexically_relative(game.Root());
  if (relative.empty() || *relative.begin() == "..") {
    throw Error::OnPath("Cannot record", path, "it lies outside the game folder");
  }
  return PathToBytes(relative);
}

Path Absolute(const GameFolder& game, std::string_view relative, const Path& journal) {
  if (relative.empty()) return {};
  const auto path = SafeJoin(game.Root(), relative);
  if (!path) throw Error::OnPath("Cannot read", journal, "it names a file outside the game folder");
  return *path;
}

StepRecord::Kind RecordKind(Transaction::StepKind kind) {
  switch (kind) {
    case Transaction::StepKind::Keep:
      return StepRecord::Kind::Keep;
    case Transaction::StepKind::Replace:
      return StepRecord::Kind::Replace;
    case Transaction::StepKind::Move:
      return StepRecord::Kind::Move;
    case Transaction::StepKind::Delete:
      return StepRecord::Kind::Delete;
    case Transaction::StepKind::RemoveFolderIfEmpty:
      return StepRecord::Kind::RemoveFolder;
  }
  return StepRecord::Kind::Delete;
}

std::vector<StepRecord> RecordsOf(const GameFolder& game,
                                  const std::vector<Transaction::Step>& steps) {
  using Kind = Transaction::StepKind;
  std::vector<StepRecord> records;
  for (const auto& step : steps) {
    StepRecord record{step.creates ? StepRecord::Kind::Create : RecordKind(step.kind),
                      {},
                      {},
                      step.note,
                      step.members};
    const bool replace = step.kind == Kind::Replace;
    record.path = Relative(game, replace ? step.second : step.first);
    if (step.kind == Kind::Keep || step.kind == Kind::Move) record.to = Relative(game, step.second);
    records.push_back(std::move(record));
  }
  return records;
}

struct Journal {
  ActionName name;
  std::vector<Transaction::Step> steps;
  std::vector<std::size_t> lines{};  // the journal's line of each step
  std::size_t done = 0;  // steps that a done mark says are done
  bool summed = true;    // a journal of the first form has no checksums
};

std::string JournalText(const GameFolder& game, const Journal& journal) {
  std::string text(kJournalHeader);
  text += "\nnoun\t" + EscapeField(journal.name.noun) + "\nsubject\t" +
          EscapeField(journal.name.subject) + "\n";
  for (const auto& step : journal.steps) {
    text += std::string(KindWord(step.kind)) + "\t" + EscapeField(Relative(game, step.first)) +
            "\t" + EscapeField(Relative(game, step.second)) + "\t" +
            EscapeField(Relative(game, step.undo)) + "\t";
    if (step.staged) {
      text += std::to_string(step.staged->size) + "\t" + std::to_string(step.staged->crc);
    } else {
      text += "\t";
    }
    text += "\n";
  }
  // Done marks follow, one line each.
  return text + "end\n";
}

Journal ParseJournal(const GameFolder& game, const Path& path) {
  const std::string text = ReadFile(path);
  auto lines = SplitKeepingEmpty(text, '\n');
  auto damaged = [&] { return Error::OnPath("Cannot read the journal", path, "it is damaged"); };
  Journal journal;
  journal.summed = !lines.empty() && lines.front() == kJournalHeader;
  if (lines.size() < 4 || (!journal.summed && lines.front() != kFirstJournalHeader)) {
    throw damaged();
  }
  const auto end = static_cast<std::size_t>(
      std::find(lines.begin(), lines.end(), "end") - lines.begin());
  // The journal ends in a line feed after "end" and after each done mark; a mark that a
  // cut left without its line feed counts for nothing.
  if (end + 1 >= lines.size()) throw damaged();
  for (std::size_t i = end + 1; i + 1 < lines.size(); ++i) {
    const auto fields = SplitKeepingEmpty(lines[i], '\t');
    if (!journal.summed || fields.size() != 2 || fields[0] != kDoneWord) throw damaged();
    journal.done = std::max(journal.done, CountOf(fields[1]));
  }
  if (!journal.summed && end + 2 != lines.size()) throw damaged();
  if (!journal.summed && FileExists(DonePath(game))) {
    journal.done = CountOf(ReadFile(DonePath(game)));
  }
  const std::size_t fieldCount = journal.summed ? 6 : 4;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());
  lines.push_back("end");
  lines.push_back("");
  for (std::size_t i = 1; i + 2 < lines.size(); ++i) {
    const auto fields = SplitKeepingEmpty(lines[i], '\t');
    if (fields.size() == 2 && fields[0] == "noun") {
      journal.name.noun = UnescapeField(fields[1]);
      continue;
    }
    if (fields.size() == 2 && fields[0] == "subject") {
      journal.name.subject = UnescapeField(fields[1]);
      continue;
    }
    if (fields.size() != fieldCount) throw damaged();
    std::optional<Transaction::StepKind> kind;
    for (auto k :
         {Transaction::StepKind::Keep, Transaction::StepKind::Replace, Transaction::StepKind::Move,
          Transaction::StepKind::Delete, Transaction::StepKind::RemoveFolderIfEmpty}) {
      if (fields[0] == KindWord(k)) kind = k;
    }
    if (!kind) throw damaged();
    journal.steps.push_back({*kind,
                             Absolute(game, UnescapeField(fields[1]), path),
                             Absolute(game, UnescapeField(fields[2]), path),
                             Absolute(game, UnescapeField(fields[3]), path),
                             {}});
    journal.lines.push_back(i + 1);
    if (journal.summed && !fields[4].empty()) {
      const auto size = ParseDigits(fields[4], UINT64_MAX);
      const auto crc = ParseDigits(fields[5], UINT32_MAX);
      if (!size || !crc || *kind != Transaction::StepKind::Replace) throw damaged();
      journal.steps.back().staged = Transaction::Sum{*size, static_cast<std::uint32_t>(*crc)};
    }
  }
  journal.done = std::min(journal.done, journal.steps.size());
  return journal;
}

// The journal is carried out only when each of its steps is one a commit of this
// program writes; otherwise none of it is.
void CheckJournalClaims(const GameFolder& game, const Journal& journal, const Path& path) {
  for (std::size_t i = 0; i < journal.steps.size(); ++i) {
    const Transaction::Step& step = journal.steps[i];
    const auto why = ForeignStep(step.kind, Relative(game, step.first), Relative(game, step.second),
                                 Relative(game, step.undo));
    if (!why) continue;
    throw Error::OnPath("Cannot use the journal", path,
                        "line " + std::to_string(journal.lines[i]) + " is no step this program " +
                            "writes (a " + std::string(KindWord(step.kind)) + ": " + *why +
                            "); nothing was changed");
  }
}

// A done mark: the steps before count are on the disk.
void MarkDone(const Path& journal, std::size_t count) {
  AppendToFile(journal, std::string(kDoneWord) + "\t" + std::to_string(count) + "\n");
  FlushFile(journal);
}

// Where the steps from first on stop being safe to take together: two steps that name
// one file, or a folder that would gain a moved entry in one and give one up in another
// (no order of the two folders' flushes keeps that entry somewhere).
std::size_t GroupEnd(const GameFolder& game, const std::vector<Transaction::Step>& steps,
                     std::size_t first) {
  using Kind = Transaction::StepKind;
  std::vector<std::string> names, gaining, giving;
  auto key = [](const Path& p) { return LowerAscii(PathToBytes(p.lexically_normal())); };
  auto has = [](const std::vector<std::string>& v, const std::string& k) {
    return std::find(v.begin(), v.end(), k) != v.end();
  };
  std::size_t i = first;
  for (; i < steps.size(); ++i) {
    const auto& step = steps[i];
    std::vector<std::string> mine, gains, gives;
    for (const Path* p : {&step.first, &step.second, &step.undo}) {
      if (!p->empty()) mine.push_back(key(*p));
    }
    if (step.kind == Kind::Move || step.kind == Kind::Replace) {
      gives.push_back(key(step.first.parent_path()));
      // The folder gains the entry, and each folder made for it gains that folder.
      Path folder = step.second.parent_path();
      gains.push_back(key(folder));
      while (folder != game.Root() && folder.has_parent_path() && !FolderExists(folder)) {
        folder = folder.parent_path();
        gains.push_back(key(folder));
      }
    }
    if (step.kind == Kind::RemoveFolderIfEmpty) mine.push_back(key(step.first.parent_path()));
    bool clash = false;
    for (const auto& n : mine) clash = clash || has(names, n);
    for (const auto& g : gains) clash = clash || has(giving, g) || has(gives, g);
    for (const auto& g : gives) clash = clash || has(gaining, g);
    if (clash && i > first) break;
    names.insert(names.end(), mine.begin(), mine.end());
    gaining.insert(gaining.end(), gains.begin(), gains.end());
    giving.insert(giving.end(), gives.begin(), gives.end());
  }
  return i;
}

// The folders made for a step, so that an undo can take them away again.
void MakeParents(const GameFolder& game, const Path& file, std::vector<Path>* made) {
  const Path relative = file.parent_path().lexically_relative(game.Root());
  Path current = game.Root();
  for (const auto& part : relative) {
    if (part == "." || part.empty()) continue;
    current /= part;
    if (FolderExists(current)) continue;
    MakeFolder(current);
    if (made) made->push_back(current);
  }
}

// copy becomes a second name of original or, where links cannot be made, a flushed copy.
void LinkOrCopy(const Path& original, const Path& copy) {
  if (!LinkFile(original, copy)) WriteFileAtomically(copy, ReadFile(original));
}

// Carries out a step; doing it again after it was done changes nothing more.
// Returns whether this call made a Keep step's copy.
bool Do(const GameFolder& game, const Transaction::Step& step, std::vector<Path>* made,
        std::vector<std::string>& warnings) {
  using Kind = Transaction::StepKind;
  switch (step.kind) {
    case Kind::Keep:
      if (FileExists(step.second) || !FileExists(step.first)) return false;
      MakeParents(game, step.second, made);
      LinkOrCopy(step.first, step.second);
      return true;
    case Kind::Replace:
    case Kind::Move:
      if (!FileExists(step.first)) return false;  // done already
      if (FileExists(step.second) && !FileExists(step.undo)) LinkOrCopy(step.second, step.undo);
      MakeParents(game, step.second, made);
      MoveFileTo(step.first, step.second);
      return false;
    case Kind::Delete:
      if (!FileExists(step.first)) return false;
      if (!FileExists(step.undo)) LinkOrCopy(step.first, step.undo);
      RemoveFile(step.first);
      return false;
    case Kind::RemoveFolderIfEmpty:
      // Best effort: a folder left standing breaks nothing.
      try {
        if (FolderExists(step.first)) static_cast<void>(RemoveFolder(step.first));
      } catch (const Error& e) {
        warnings.push_back(std::string("An emptied folder could not be removed: ") + e.what());
      }
      return false;
  }
  return false;
}

void Undo(const GameFolder& game, const Transaction::Step& step, bool madeCopy) {
  using Kind = Transaction::StepKind;
  switch (step.kind) {
    case Kind::Keep:
      if (madeCopy) RemoveFileIfPresent(step.second);
      return;
    case Kind::Replace:
    case Kind::Move:
      if (!FileExists(step.first) && FileExists(step.second)) {
        MakeParents(game, step.first, nullptr);  // a later step may have removed it
        MoveFileTo(step.second, step.first);
        if (FileExists(step.undo)) MoveFileTo(step.undo, step.second);
      } else {
        RemoveFileIfPresent(step.undo);
      }
      return;
    case Kind::Delete:
      if (!FileExists(step.first) && FileExists(step.undo)) {
        MakeParents(game, step.first, nullptr);
        MoveFileTo(step.undo, step.first);
      } else {
        RemoveFileIfPresent(step.undo);
      }
      return;
    case Kind::RemoveFolderIfEmpty:
      return;
  }
}

// Whether a later step than i names path: its state then tells nothing of step i.
bool NamedLater(const std::vector<Transaction::Step>& steps, std::size_t i, const Path& path) {
  const std::string bytes = PathToBytes(path);
  for (std::size_t j = i + 1; j < steps.size(); ++j) {
    for (const Path* p : {&steps[j].first, &steps[j].second}) {
      if (!p->empty() && EqualsIgnoringCase(PathToBytes(*p), bytes)) return true;
    }
  }
  return false;
}

// A replace whose staged file reached its target.
bool Placed(const Transaction::Step& step) {
  return step.staged && Holds(step.second, *step.staged);
}

// Every staged file of the journal is there whole, or has reached its target whole. A
// target that a later step names is no witness once the step's group is marked done
// (the later steps may have changed it); before that no later step has run.
bool CanRollForward(const Journal& journal) {
  for (std::size_t i = 0; i < journal.steps.size(); ++i) {
    const auto& step = journal.steps[i];
    if (step.kind != Transaction::StepKind::Replace) continue;
    if (!step.staged) continue;  // a first journal: a staged file that is gone is placed
    if (Holds(step.first, *step.staged)) continue;
    const bool witness = i >= journal.done || !NamedLater(journal.steps, i, step.second);
    if (witness ? Placed(step) : !FileExists(step.first)) continue;
    return false;
  }
  return true;
}

// Whether step i's effect is on the disk, as far as the disk can tell.
bool Done(const std::vector<Transaction::Step>& steps, std::size_t i) {
  using Kind = Transaction::StepKind;
  const auto& step = steps[i];
  switch (step.kind) {
    case Kind::Keep:
      // The original's later replacement says nothing of its copy.
      return NamedLater(steps, i, step.second) || FileExists(step.second) ||
             !FileExists(step.first);
    case Kind::Replace:
      if (step.staged && !NamedLater(steps, i, step.second)) return Placed(step);
      return !FileExists(step.first);
    case Kind::Move:
    case Kind::Delete:
      return NamedLater(steps, i, step.first) || !FileExists(step.first);
    case Kind::RemoveFolderIfEmpty:
      return true;
  }
  return true;
}

// Takes every step that is not on the disk, marked done or not, then checks them all.
void RollForward(const GameFolder& game, const Journal& journal, const Path& journalPath,
                 std::vector<std::string>& told) {
  const auto& steps = journal.steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& step = steps[i];
    const bool marked = i < journal.done;
    if (marked && Done(steps, i)) continue;
    if (step.kind == Transaction::StepKind::Replace && Placed(step) &&
        !NamedLater(steps, i, step.second)) {
      // Cut between the move's two folders: the target has it, the staged name stays.
      RemoveFileIfPresent(step.first);
    } else {
      static_cast<void>(Do(game, step, nullptr, told));
    }
    if (journal.summed) {
      MarkDone(journalPath, i + 1);
    } else {
      WriteFileAtomically(DonePath(game), std::to_string(i + 1));
    }
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (Done(steps, i)) continue;
    const Path& named =
        steps[i].kind == Transaction::StepKind::Replace ? steps[i].second : steps[i].first;
    throw Error::OnPath("Cannot complete the step for", named,
                        "the disk does not hold what it should after it");
  }
}

// Puts back what the steps on the disk changed, newest first; a staged file that never
// reached its target leaves the target alone.
void RollBack(const GameFolder& game, const Journal& journal) {
  using Kind = Transaction::StepKind;
  for (std::size_t i = journal.steps.size(); i-- > 0;) {
    const auto& step = journal.steps[i];
    if (step.kind == Kind::RemoveFolderIfEmpty) continue;
    if (step.kind == Kind::Keep) {
      // The copy goes when it is the original's, as the steps after it put that back.
      if (FileExists(step.second) && FileExists(step.first) &&
          ReadFile(step.second) == ReadFile(step.first)) {
        RemoveFile(step.second);
      }
      continue;
    }
    if (step.kind == Kind::Replace) {
      if (Placed(step)) {
        if (FileExists(step.undo)) {
          MoveFileTo(step.undo, step.second);
        } else {
          RemoveFile(step.second);
        }
      }
      RemoveFileIfPresent(step.undo);
      continue;
    }
    Undo(game, step, false);
  }
}

// The work files that outside tools make for the action, listed in the staging area
// so that whatever stops the action, they do not stay behind. The list only ever
// names those: one naming anything else is refused whole, before a file goes.
std::vector<Path> ScratchFiles(const GameFolder& game) {
  const Path list = JoinFixed(StagingFolder(game), kScratchFile);
  std::vector<Path> files;
  if (!FileExists(list)) return files;
  const auto lines = SplitKeepingEmpty(ReadFile(list), '\n');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const std::string name = UnescapeField(lines[i]);
    const auto path = SafeJoin(game.Root(), name);
    auto why = ForeignScratch(name);
    if (!why && !path) why = "which lies outside the game folder";
    if (why) {
      throw Error::OnPath("Cannot use the list of work files", list,
                          "line " + std::to_string(i + 1) + " names " + Quoted(ShownBytes(name)) +
                              ", " + *why + "; nothing was changed");
    }
    files.push_back(*path);
  }
  return files;
}

void RemoveScratch(const GameFolder& game) {
  for (const auto& path : ScratchFiles(game)) RemoveFileIfPresent(path);
}

// Deletes the staging area and what it holds. What a power cut brings back of it is
// removed again by the next start, so none of it is flushed.
void ClearStaging(const GameFolder& game) {
  const Path staging = StagingFolder(game);
  if (!FolderExists(staging)) return;
  GroupedFlushes unflushed;
  RemoveScratch(game);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(staging, ec)) {
    if (entry.is_regular_file(ec) || entry.is_symlink(ec)) RemoveFile(entry.path());
  }
  if (ec) throw Error::OnPath("Cannot list folder", staging, ec.message());
  RemoveFolder(staging);
}

bool IsTemporaryName(std::string_view name) {
  return name.find(".orvane-") != std::string_view::npos && name.ends_with(".tmp");
}

// Temporary files that an interrupted write left in folder (and, when deep, below it).
void RemoveTemporaries(const Path& folder, bool deep) {
  if (!FolderExists(folder)) return;
  std::error_code ec;
  std::vector<Path> found;
  if (deep) {
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && IsTemporaryName(PathToBytes(it->path().filename()))) {
        found.push_back(it->path());
      }
    }
  } else {
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (entry.is_regular_file(ec) && IsTemporaryName(PathToBytes(entry.path().filename()))) {
        found.push_back(entry.path());
      }
    }
  }
  for (const auto& path : found) RemoveFile(path);
}

// The names come from the journal or the staging area: shown on one line.
std::string Describe(const ActionName& name) {
  return "The interrupted " + ShownBytes(name.noun) +
         (name.subject.empty() ? "" : " of " + ShownBytes(name.subject));
}

// The recovery's entry in the action log; a log that cannot be written is told.
void LogRecovery(const GameFolder& game, const ActionName& name, std::string outcome,
                 std::vector<StepRecord> changes, std::vector<std::string>& told) {
  if (auto warning = AppendToActionLog(game, {{},
                                              "recovery",
                                              name.subject,
                                              std::move(outcome),
                                              "the interrupted " + name.noun,
                                              std::move(changes)})) {
    told.push_back(*warning);
  }
}

}  // namespace

Path StateFolder(const GameFolder& game) { return game.StateFolder(); }

constexpr std::pair<StepRecord::Kind, std::string_view> kStepKindWords[] = {
    {StepRecord::Kind::Keep, "keep"},         {StepRecord::Kind::Replace, "replace"},
    {StepRecord::Kind::Move, "move"},         {StepRecord::Kind::Delete, "delete"},
    {StepRecord::Kind::RemoveFolder, "rmdir"}, {StepRecord::Kind::TakeOver, "takeover"},
    {StepRecord::Kind::Leave, "leave"},       {StepRecord::Kind::Create, "create"},
};

std::string_view StepKindWord(StepRecord::Kind kind) {
  for (const auto& [k, word] : kStepKindWords) {
    if (k == kind) return word;
  }
  return "";
}

std::optional<StepRecord::Kind> StepKindOfWord(std::string_view word) {
  for (const auto& [k, w] : kStepKindWords) {
    if (w == word) return k;
  }
  return std::nullopt;
}

std::string DescribeSteps(const std::vector<StepRecord>& records) {
  using Kind = StepRecord::Kind;
  std::string text;
  for (const auto& record : records) {
    // Names from a log or a journal, and notes naming what records say: a line each.
    const std::string path = ShownBytes(record.path), to = ShownBytes(record.to);
    const std::string note = ShownBytes(record.note);
    std::string line;
    switch (record.kind) {
      case Kind::Keep:
        line = "keep     " + path + " as " + to;
        break;
      case Kind::Replace:
        line = "replace  " + path;
        break;
      case Kind::Create:
        line = "create   " + record.path;
        break;
      case Kind::Move:
        line = "move     " + path + " to " + to;
        break;
      case Kind::Delete:
        line = "delete   " + path;
        break;
      case Kind::RemoveFolder:
        line = "remove   " + path + " when empty";
        break;
      case Kind::TakeOver:  // notes, not steps
      case Kind::Leave:
        text += (record.kind == Kind::TakeOver ? "takes over " : "leaves ") + note + "\n";
        continue;
    }
    if (!record.note.empty()) line += " (" + note + ")";
    if (!record.members.empty()) {
      line += ", members:";
      for (const auto& member : record.members) line += " " + ShownBytes(member);
    }
    text += line + "\n";
  }
  return text;
}

void RecoverBeforeAction(const GameFolder& game, Host& host) {
  for (const auto& message : RecoverInterrupted(game)) {
    host.ShowMessage(message, kAppTitle, Icon::Information);
  }
}

Transaction::Transaction(const GameFolder& game, ActionName name, Mode mode)
    : game_(game), name_(std::move(name)), mode_(mode) {
  if (mode_ == Mode::PlanOnly) return;
  // The staging area of an interrupted commit is what completes it.
  if (FileExists(JournalPath(game_))) {
    throw Error::OnPath("Cannot start", JournalPath(game_),
                        "an interrupted action must be completed first");
  }
  ClearStaging(game_);
  if (!FolderExists(game_.DlcFolder())) MakeFolder(game_.DlcFolder());
  MakeHiddenFolder(StateFolder(game_));
  {
    // Its entry reaches the disk with the journal's, in the same folder.
    GroupedFlushes withTheJournal;
    MakeFolder(StagingFolder(game_));
    withTheJournal.Drop();
  }
  WriteFile(JoinFixed(StagingFolder(game_), kActionFile),
            EscapeField(name_.noun) + "\t" + EscapeField(name_.subject) + "\n");
}

Transaction::~Transaction() {
  if (committed_ || mode_ == Mode::PlanOnly) return;
  try {
    if (FileExists(JournalPath(game_))) return;  // the next start finishes or undoes it
    ClearStaging(game_);
  } catch (...) {
    // The next action's recovery removes what is left.
  }
}

Path Transaction::StagingPath(std::string_view hint) {
  std::string name = "staged-" + std::to_string(++staged_);
  if (!hint.empty()) name += "-" + std::string(hint);
  // The transaction made the staging folder empty and names its files itself: no
  // entry can differ from such a name in letter case alone, so none is looked for
  // (a listing per staged file would cost the files staged so far).
  return StagingFolder(game_) / PathFromBytes(name);
}

Path Transaction::Stage(std::string_view bytes) {
  const Path path = StagingPath({});
  StageAs(path, bytes);
  return path;
}

void Transaction::StageAs(const Path& path, std::string_view bytes) {
  if (mode_ == Mode::PlanOnly) return;
  // The staging folder is flushed once for all, before the journal.
  GroupedFlushes beforeJournal;
  WriteFileFlushed(path, bytes);
  beforeJournal.Drop();
  sums_.emplace_back(path, SumOf(bytes));
}

Path Transaction::Stage(const std::function<void(const ByteSink&)>& write, Sum* written) {
  const Path path = StagingPath({});
  if (mode_ == Mode::PlanOnly) return path;
  GroupedFlushes beforeJournal;
  Sum sum;
  uLong crc = crc32(0L, Z_NULL, 0);
  WriteFileFlushed(path, [&](const ByteSink& sink) {
    write([&](std::string_view bytes) {
      sum.size += bytes.size();
      for (std::string_view rest = bytes; !rest.empty();) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(rest.size(), 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(rest.data()), n);
        rest.remove_prefix(n);
      }
      sink(bytes);
    });
  });
  beforeJournal.Drop();
  sum.crc = static_cast<std::uint32_t>(crc);
  sums_.emplace_back(path, sum);
  if (written) *written = sum;
  return path;
}

std::string Transaction::Adopt(const Path& staged) {
  if (mode_ == Mode::PlanOnly) return {};  // nothing was made
  std::string bytes = ReadFile(staged);
  FlushFile(staged);
  sums_.emplace_back(staged, SumOf(bytes));
  return bytes;
}

Path Transaction::Canonical(const Path& path) const {
  const auto it = spelled_.find(LowerAscii(PathToBytes(path)));
  return it == spelled_.end() ? path : it->second;
}

void Transaction::Add(Step step) {
  for (const Path* p : {&step.first, &step.second}) spelled_.try_emplace(LowerAscii(PathToBytes(*p)), *p);
  if (step.kind != StepKind::Delete && step.kind != StepKind::RemoveFolderIfEmpty) {
    made_.insert(step.second);
  }
  steps_.push_back(std::move(step));
}

void Transaction::NoteScratch(const std::vector<Path>& files) {
  if (mode_ == Mode::PlanOnly) return;
  const bool first = scratch_.empty();
  for (const auto& file : files) scratch_ += EscapeField(Relative(game_, file)) + "\n";
  // On the disk before the tool makes any of them, the staging folder's entry too.
  WriteFileFlushed(JoinFixed(StagingFolder(game_), kScratchFile), scratch_);
  if (first) FlushFolder(StateFolder(game_));
}

void Transaction::Keep(const Path& original, const Path& copy, std::string note) {
  Add({StepKind::Keep, Canonical(original), Canonical(copy), {}, std::move(note)});
}

void Transaction::Replace(const Path& staged, const Path& target, std::string note,
                          std::vector<std::string> members) {
  const Path to = Canonical(target);
  // Made by no earlier step, and not there: the step creates it.
  const bool creates = !FileExists(to) && !FolderExists(to) && made_.count(to) == 0;
  Add({StepKind::Replace, staged, to, StagingPath("undo"), std::move(note), std::move(members),
       creates});
}

void Transaction::Move(const Path& from, const Path& to, std::string note) {
  Add({StepKind::Move, Canonical(from), Canonical(to), StagingPath("undo"), std::move(note)});
}

void Transaction::Delete(const Path& path, std::string note) {
  Add({StepKind::Delete, Canonical(path), {}, StagingPath("undo"), std::move(note)});
}

void Transaction::RemoveFolderIfEmpty(const Path& folder) {
  Add({StepKind::RemoveFolderIfEmpty, folder, {}, {}, {}});
}

std::vector<StepRecord> Transaction::Records() const { return RecordsOf(game_, steps_); }

std::string Transaction::Describe() const { return DescribeSteps(Records()); }

std::vector<std::string> Transaction::Commit() {
  if (mode_ == Mode::PlanOnly) throw Error("A plan is not committed.");
  const Path journal = JournalPath(game_);
  std::map<Path, Sum> sums;  // the last for each path
  for (const auto& [path, sum] : sums_) sums.insert_or_assign(path, sum);
  for (auto& step : steps_) {
    if (step.kind != StepKind::Replace) continue;
    if (const auto it = sums.find(step.first); it != sums.end()) step.staged = it->second;
  }
  try {
    // Staging with a journal is the journal's; without either, a finished commit's, and
    // removed without a word. The action file goes with the staged files' flush.
    {
      GroupedFlushes withTheStagedFiles;
      RemoveFile(JoinFixed(StagingFolder(game_), kActionFile));
      withTheStagedFiles.Drop();
    }
    FlushFolder(StagingFolder(game_));
    WriteFileAtomically(journal, JournalText(game_, {name_, steps_}));
  } catch (const Error& failure) {
    // A journal that may be on the disk keeps the staging area, for the next start to
    // finish or undo what it names.
    try {
      RemoveFileIfPresent(journal);
    } catch (const Error&) {
      throw Error(std::string(failure.what()) + "\r\n\r\nThe " + name_.noun +
                  " did not start; the next time the program works on this game folder it "
                  "makes sure of that.");
    }
    throw Error(std::string(failure.what()) + "\r\n\r\nThe " + name_.noun +
                " did not start; nothing in the game has changed.");
  }
  std::vector<bool> madeCopy;
  std::vector<Path> madeFolders;
  std::vector<std::string> warnings;
  try {
    for (std::size_t first = 0; first < steps_.size();) {
      const std::size_t end = GroupEnd(game_, steps_, first);
      GroupedFlushes flushes;
      for (std::size_t i = first; i < end; ++i) {
        madeCopy.push_back(Do(game_, steps_[i], &madeFolders, warnings));
      }
      flushes.Flush();
      // The last group needs no mark: the journal's removal says it all.
      if (end < steps_.size()) MarkDone(journal, end);
      first = end;
    }
  } catch (const Error& failure) {
    try {
      // The step that failed did nothing; the ones before it are undone, newest first.
      for (std::size_t i = madeCopy.size() + 1; i-- > 0;) {
        if (i < steps_.size()) Undo(game_, steps_[i], i < madeCopy.size() && madeCopy[i]);
      }
      for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) {
        if (FolderExists(*it)) static_cast<void>(RemoveFolder(*it));
      }
      RemoveFile(journal);
    } catch (const Error&) {
      throw Error(std::string(failure.what()) + "\r\n\r\nThe " + name_.noun +
                  " stopped part way and could not be undone; it will be completed the next "
                  "time the program works on this game folder.");
    }
    throw Error(std::string(failure.what()) + "\r\n\r\nThe " + name_.noun +
                " was undone; nothing in the game has changed.");
  }
  committed_ = true;
  if (auto warning =
          AppendToActionLog(game_, {{}, name_.noun, name_.subject, "done", {}, Records()})) {
    warnings.push_back(*warning);
  }
  try {
    RemoveFile(journal);
    ClearStaging(game_);
  } catch (const Error& e) {
    warnings.push_back(std::string("The ") + name_.noun +
                       " is done, but the program's notes of it could not be cleared (" + e.what() +
                       "); they are cleared the next time it works on this folder.");
  }
  return warnings;
}

std::vector<std::string> RecoverInterrupted(const GameFolder& game) {
  std::vector<std::string> told;
  const Path journalPath = JournalPath(game);
  const Path staging = StagingFolder(game);
  std::vector<Path> folders{StateFolder(game), game.ConfigFolder(), game.LocalizationFolder()};
  // Whatever the journal says, a scratch list that names other files stops it first.
  static_cast<void>(ScratchFiles(game));
  if (FileExists(journalPath)) {
    const Journal journal = ParseJournal(game, journalPath);
    CheckJournalClaims(game, journal, journalPath);
    bool forward = true;
    try {
      forward = CanRollForward(journal);
      if (forward) {
        RollForward(game, journal, journalPath, told);
      } else {
        RollBack(game, journal);
      }
      for (const auto& step : journal.steps) {
        for (const Path* p : {&step.first, &step.second}) {
          if (!p->empty()) folders.push_back(p->parent_path());
        }
      }
      // Gone for good before the journal: staging without either is removed silently.
      RemoveFileIfPresent(JoinFixed(staging, kActionFile));
      RemoveFile(journalPath);
    } catch (const Error& e) {
      throw Error(Describe(journal.name) + " could not be " +
                  (forward ? "completed: " : "undone: ") + e.what() +
                  "\r\n\r\nNo other action can run on this game folder until it is.");
    }
    RemoveFileIfPresent(DonePath(game));
    ClearStaging(game);
    if (forward) {
      told.insert(told.begin(), Describe(journal.name) + " was completed.");
      LogRecovery(game, journal.name, "completed", RecordsOf(game, journal.steps), told);
    } else {
      told.insert(told.begin(), Describe(journal.name) +
                                    " was undone: what it had prepared was not whole on the "
                                    "disk. The game is as it was before it.");
      LogRecovery(game, journal.name, "undone", {}, told);
    }
  } else if (FolderExists(staging)) {
    const Path action = JoinFixed(staging, kActionFile);
    if (FileExists(action)) {
      ActionName name{"action", ""};
      std::string text = ReadFile(action);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      const auto fields = SplitKeepingEmpty(text, '\t');
      if (fields.size() == 2) name = {UnescapeField(fields[0]), UnescapeField(fields[1])};
      told.push_back(Describe(name) +
                     " had not changed the game; what it had prepared was removed.");
      LogRecovery(game, name, "discarded", {}, told);
    }
    ClearStaging(game);
  }
  // Package files are rewritten beside themselves in their folders too. Below the
  // tool's folders only the commit's steps (named by the journal, their folders added
  // above) and the copies of the game's originals write beside a file; the folders of
  // kept packages and backups are not walked, one per installed package.
  folders.push_back(game.PendingFolder());
  folders.push_back(game.InstalledFolder());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const auto& folder : folders) RemoveTemporaries(folder, false);
  RemoveTemporaries(JoinFixed(StateFolder(game), "originals"), true);
  return told;
}

}  // namespace orvane
