#include "transaction/transaction.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/text.h"
#include "platform/error.h"
#include "transaction/action_log.h"
#include "transaction/journal_claims.h"

namespace orvane {
namespace {

constexpr std::string_view kJournalHeader = "orvane journal 1";
constexpr std::string_view kActionFile = "action";
constexpr std::string_view kScratchFile = "scratch";

Path StagingFolder(const GameFolder& game) { return game.StateEntry("staging"); }
Path JournalPath(const GameFolder& game) { return game.StateEntry("journal"); }
// How many steps of the journal are done. A step taken again after a crash between
// it and this count changes nothing more; a step after it might, which is why the
// count is kept.
Path DonePath(const GameFolder& game) { return game.StateEntry("journal.done"); }

std::size_t DoneCount(const GameFolder& game) {
  const Path path = DonePath(game);
  if (!FileExists(path)) return 0;
  const std::string text = ReadFile(path);
  const std::string_view digits =
      std::string_view(text).substr(0, text.find_first_not_of("0123456789"));
  // A count too large to be one is no count: the steps are taken again.
  return static_cast<std::size_t>(ParseDigits(digits, SIZE_MAX).value_or(0));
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
};

std::string JournalText(const GameFolder& game, const Journal& journal) {
  std::string text(kJournalHeader);
  text += "\nnoun\t" + EscapeField(journal.name.noun) + "\nsubject\t" +
          EscapeField(journal.name.subject) + "\n";
  for (const auto& step : journal.steps) {
    text += std::string(KindWord(step.kind)) + "\t" + EscapeField(Relative(game, step.first)) +
            "\t" + EscapeField(Relative(game, step.second)) + "\t" +
            EscapeField(Relative(game, step.undo)) + "\n";
  }
  return text + "end\n";
}

Journal ParseJournal(const GameFolder& game, const Path& path) {
  const std::string text = ReadFile(path);
  const auto lines = SplitKeepingEmpty(text, '\n');
  auto damaged = [&] { return Error::OnPath("Cannot read the journal", path, "it is damaged"); };
  if (lines.size() < 4 || lines.front() != kJournalHeader || lines[lines.size() - 2] != "end") {
    throw damaged();
  }
  Journal journal;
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
    if (fields.size() != 4) throw damaged();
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
  }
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

// Deletes the staging area and what it holds.
void ClearStaging(const GameFolder& game) {
  const Path staging = StagingFolder(game);
  if (!FolderExists(staging)) return;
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
  MakeFolder(StagingFolder(game_));
  WriteFile(JoinFixed(StagingFolder(game_), kActionFile),
            EscapeField(name_.noun) + "\t" + EscapeField(name_.subject) + "\n");
}

Transaction::~Transaction() {
  if (committed_ || mode_ == Mode::PlanOnly) return;
  try {
    ClearStaging(game_);
  } catch (...) {
    // The next action's recovery removes what is left.
  }
}

Path Transaction::StagingPath(std::string_view hint) {
  std::string name = "staged-" + std::to_string(++staged_);
  if (!hint.empty()) name += "-" + std::string(hint);
  return JoinFixed(StagingFolder(game_), name);
}

Path Transaction::Stage(std::string_view bytes) {
  const Path path = StagingPath({});
  if (mode_ == Mode::Commit) WriteFileAtomically(path, bytes);
  return path;
}

Path Transaction::Canonical(const Path& path) const {
  const std::string bytes = PathToBytes(path);
  for (const auto& step : steps_) {
    for (const Path* p : {&step.first, &step.second}) {
      if (EqualsIgnoringCase(PathToBytes(*p), bytes)) return *p;
    }
  }
  return path;
}

void Transaction::NoteScratch(const std::vector<Path>& files) {
  if (mode_ == Mode::PlanOnly) return;
  for (const auto& file : files) scratch_ += EscapeField(Relative(game_, file)) + "\n";
  WriteFile(JoinFixed(StagingFolder(game_), kScratchFile), scratch_);
}

void Transaction::Keep(const Path& original, const Path& copy, std::string note) {
  steps_.push_back({StepKind::Keep, Canonical(original), Canonical(copy), {}, std::move(note)});
}

void Transaction::Replace(const Path& staged, const Path& target, std::string note,
                          std::vector<std::string> members) {
  const Path to = Canonical(target);
  // Made by no earlier step, and not there: the step creates it.
  bool creates = !FileExists(to) && !FolderExists(to);
  for (const auto& step : steps_) {
    if (step.kind != StepKind::Delete && step.kind != StepKind::RemoveFolderIfEmpty &&
        step.second == to) {
      creates = false;
    }
  }
  steps_.push_back({StepKind::Replace, staged, to, StagingPath("undo"), std::move(note),
                    std::move(members), creates});
}

void Transaction::Move(const Path& from, const Path& to, std::string note) {
  steps_.push_back(
      {StepKind::Move, Canonical(from), Canonical(to), StagingPath("undo"), std::move(note)});
}

void Transaction::Delete(const Path& path, std::string note) {
  steps_.push_back({StepKind::Delete, Canonical(path), {}, StagingPath("undo"), std::move(note)});
}

void Transaction::RemoveFolderIfEmpty(const Path& folder) {
  steps_.push_back({StepKind::RemoveFolderIfEmpty, folder, {}, {}, {}});
}

std::vector<StepRecord> Transaction::Records() const { return RecordsOf(game_, steps_); }

std::string Transaction::Describe() const { return DescribeSteps(Records()); }

std::vector<std::string> Transaction::Commit() {
  if (mode_ == Mode::PlanOnly) throw Error("A plan is not committed.");
  const Path journal = JournalPath(game_);
  WriteFileAtomically(journal, JournalText(game_, {name_, steps_}));
  std::vector<bool> madeCopy;
  std::vector<Path> madeFolders;
  std::vector<std::string> warnings;
  const Path done = DonePath(game_);
  try {
    RemoveFileIfPresent(done);
    for (const auto& step : steps_) {
      madeCopy.push_back(Do(game_, step, &madeFolders, warnings));
      WriteFileAtomically(done, std::to_string(madeCopy.size()));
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
      RemoveFileIfPresent(done);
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
    // The staging area's action file goes first: staging without it (and without a
    // journal) is what a finished commit leaves, and it is removed without a word.
    RemoveFile(JoinFixed(StagingFolder(game_), kActionFile));
    RemoveFile(journal);
    RemoveFileIfPresent(done);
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
    try {
      for (std::size_t i = DoneCount(game); i < journal.steps.size(); ++i) {
        static_cast<void>(Do(game, journal.steps[i], nullptr, told));
        WriteFileAtomically(DonePath(game), std::to_string(i + 1));
      }
      for (const auto& step : journal.steps) {
        for (const Path* p : {&step.first, &step.second}) {
          if (!p->empty()) folders.push_back(p->parent_path());
        }
      }
    } catch (const Error& e) {
      throw Error(Describe(journal.name) + " could not be completed: " + e.what() +
                  "\r\n\r\nNo other action can run on this game folder until it is.");
    }
    RemoveFile(journalPath);
    RemoveFileIfPresent(DonePath(game));
    ClearStaging(game);
    told.insert(told.begin(), Describe(journal.name) + " was completed.");
    LogRecovery(game, journal.name, "completed", RecordsOf(game, journal.steps), told);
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
  for (const auto& folder : folders) RemoveTemporaries(folder, folder == StateFolder(game));
  RemoveTemporaries(game.BackupFolder(), true);
  return told;
}

}  // namespace orvane
