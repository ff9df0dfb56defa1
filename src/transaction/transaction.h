#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/game_folder.h"
#include "base/host.h"

// Actions that a crash, a full disk, a failing call or a power cut cannot leave half done.
//
// An action makes everything new in a staging area first ("\dlc\.orvane\staging\"),
// then lists the changes to the game as steps and commits them: a journal naming
// every step is written and flushed before the first change; every step is a
// rename, a hard link (or flushed copy) or a delete, so each game file is whole, old
// or new, at every instant. Each step can be done again with the same result, so an
// interrupted commit is completed by doing its steps once more (RecoverInterrupted).
//
// Why it survives a power cut (the platform's calls flush what they change, fs.h):
// - Before the journal: every staged file is flushed as it is written (an outside
//   tool's output when it is adopted), the staging area's action file is deleted, and
//   the staging folder is flushed once for all of it. The journal names each staged
//   file with its size and checksum; it is written beside, flushed and renamed, and
//   then its folder is flushed, which also holds the staging folder's own entry. The
//   folders above were flushed as they were made ("dlc\" for a new ".orvane").
// - Each step before its done mark: the steps run in groups that share no file and
//   in which no folder both gains and gives up a moved entry; after a group the
//   folders that gained entries are flushed, then those that gave some up (a moved
//   file is never in neither), and only then is the group's done mark appended to the
//   journal and flushed.
// - The end before "done" is said: the last group is flushed like the others (it needs
//   no mark), then the journal is deleted and its folder flushed. What a power cut
//   keeps of the staging area then, without a journal or an action file, is removed by
//   the next start without a word.
// Recovery trusts no mark alone: it rolls forward only when every staged file, or
// its effect, is on the disk whole (size and checksum), checks the effect of every
// step it skips, and rolls back when a staged file is missing or torn.
namespace orvane {

// What the journal says the action was, for the person: "installation", "removal".
struct ActionName {
  std::string noun;     // "installation", "removal", "saving of the character IDs"
  std::string subject;  // the package's file name; "" when the noun says it all
};

// A step as the person, the plan and the action log read it: names relative to the
// game folder.
struct StepRecord {
  // The steps of a commit (Create: a Replace whose target was not there); in a plan
  // also TakeOver (what it takes over from another package) and Leave (what it leaves
  // as it is), told in note.
  enum class Kind { Keep, Replace, Move, Delete, RemoveFolder, TakeOver, Leave, Create };
  Kind kind;
  std::string path;                  // the file the step changes (keep: the original; move: from)
  std::string to;                    // keep: the copy made; move: the new name; otherwise ""
  std::string note;                  // what the step is for
  std::vector<std::string> members;  // replace of a game archive: the members it changes

  bool operator==(const StepRecord&) const = default;
};

// A kind as the action log and the JSON of a plan write it: "keep", "replace", "move",
// "delete", "rmdir", "takeover", "leave", "create"; and back (nullopt for another word).
std::string_view StepKindWord(StepRecord::Kind kind);
std::optional<StepRecord::Kind> StepKindOfWord(std::string_view word);

// The records one line each, as the plan is shown.
std::string DescribeSteps(const std::vector<StepRecord>& records);

class Transaction {
 public:
  enum class StepKind { Keep, Replace, Move, Delete, RemoveFolderIfEmpty };
  // What a staged file holds.
  struct Sum {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const Sum&) const = default;
  };
  struct Step {
    StepKind kind;
    Path first;        // Keep: the original; Replace: the staged file; Move: from; else: the path
    Path second;       // Keep: the copy; Replace: the target; Move: to
    Path undo;         // in the staging area: the target's old version while the commit runs
    std::string note;  // what the step is for, in the plan shown to the person
    std::vector<std::string> members{};  // Replace of an archive: the members it changes
    bool creates = false;                // Replace: no target was there when it was planned
    std::optional<Sum> staged{};         // Replace: what the staged file holds
  };

  // A plan only: nothing is staged or written, and Commit is refused.
  enum class Mode { Commit, PlanOnly };

  // Clears what an earlier run left in the staging area (call RecoverInterrupted
  // first) and starts a new one.
  Transaction(const GameFolder& game, ActionName name, Mode mode = Mode::Commit);
  // A transaction that was not committed leaves the game as it was.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // A new, flushed file in the staging area holding bytes.
  Path Stage(std::string_view bytes);
  // The same over bytes that write hands to its sink in pieces, never held whole; sum,
  // when given, receives what the file holds (nothing in a plan).
  Path Stage(const std::function<void(const ByteSink&)>& write, Sum* sum = nullptr);
  // A name in the staging area for a file that something else will make.
  Path StagingPath(std::string_view hint);
  // The file of Stage(bytes) at a name StagingPath({}) gave before: a step can name a
  // staged file whose bytes are still being made.
  void StageAs(const Path& staged, std::string_view bytes);
  // The file something else made at a StagingPath, flushed and taken as staged: its
  // bytes, which the journal's checksum and whatever the caller records agree on
  // (nothing in a plan).
  std::string Adopt(const Path& staged);

  // Files that an outside tool makes while the action runs and that nothing keeps:
  // they are deleted with the staging area, also after a crash.
  void NoteScratch(const std::vector<Path>& files);

  // The steps, carried out in the order they are added.
  // copy becomes a link (or a flushed copy) of original; nothing when copy exists then.
  void Keep(const Path& original, const Path& copy, std::string note = {});
  // The staged file takes target's place (folders of target are made). members:
  // when target is a game archive, the members whose bytes the new one changes.
  void Replace(const Path& staged, const Path& target, std::string note = {},
               std::vector<std::string> members = {});
  // from is renamed to to, replacing a file there (folders of to are made).
  void Move(const Path& from, const Path& to, std::string note = {});
  void Delete(const Path& path, std::string note = {});
  // After the rest, without stopping the action when it fails.
  void RemoveFolderIfEmpty(const Path& folder);

  const std::vector<Step>& Steps() const { return steps_; }
  const GameFolder& Game() const { return game_; }
  bool PlanOnly() const { return mode_ == Mode::PlanOnly; }

  // The steps as the person reads them, one line each, names relative to the game folder.
  std::string Describe() const;
  std::vector<StepRecord> Records() const;

  // Writes the journal, carries out every step and clears the staging area. On a
  // failure it undoes the steps done so far and throws Error saying that nothing
  // changed; when even that fails the journal stays, so that the next action
  // completes the commit, and the Error says so. Returns warnings for the person
  // (a folder that could not be removed).
  std::vector<std::string> Commit();

 private:
  // path as an earlier step spells it, when one names it in other letter case:
  // names resolve against what exists, and a step may create what a later one names.
  Path Canonical(const Path& path) const;
  // Adds the step, and what Canonical and Replace look up of it.
  void Add(Step step);

  GameFolder game_;
  ActionName name_;
  std::vector<Step> steps_;
  Mode mode_;
  std::string scratch_;
  int staged_ = 0;
  std::vector<std::pair<Path, Sum>> sums_;  // of the staged files
  // The steps' paths as the first to name each spells it, by its bytes in lower case;
  // the paths that steps other than deletions make.
  std::unordered_map<std::string, Path> spelled_;
  std::set<Path> made_;
  bool committed_ = false;
};

// Run before every action, with the folder lock held: completes a commit that was
// interrupted (its journal is there), discards a staging area that no commit had
// begun to use, and removes the temporary files that an interrupted write left.
// Returns what it did, a sentence each, for the person (nothing when there was
// nothing to do). Throws Error when an interrupted commit cannot be completed.
std::vector<std::string> RecoverInterrupted(const GameFolder& game);

// RecoverInterrupted, telling the person what it did.
void RecoverBeforeAction(const GameFolder& game, Host& host);

// The folder of the tool's own state, "\dlc\.orvane\".
Path StateFolder(const GameFolder& game);

}  // namespace orvane
