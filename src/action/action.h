#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_cycle.h"
#include "action/outcome.h"
#include "platform/game_folder.h"
#include "base/host.h"
#include "transaction/transaction.h"

namespace orvane {

// What the actions of the engines (install, removal, the sorter's save) share
// around their steps.

// run under the action log: its halt or failure is logged with what the person was
// told (a commit logs itself); its outcome is returned, an Error thrown on.
ActionOutcome RunLoggedAction(const GameFolder& game, Host& host, const ActionName& name,
                              const std::function<ActionOutcome(Host&)>& run);

// What an action that makes its changes itself, not through a Transaction, did under
// one subject (adding: a package and the files it copied).
struct MadeChanges {
  std::string subject;
  std::vector<StepRecord> changes;
};

// run under the action log: each of its subjects is logged as done with its changes;
// a failure (an Error) is logged under name with its message and thrown on. A log
// that cannot be written costs a warning through host.
void RunLoggedChanges(const GameFolder& game, Host& host, const ActionName& name,
                      const std::function<std::vector<MadeChanges>()>& run);

// The end of an install or a removal whose steps are staged: commits tx, tells the
// person each warning of the commit, clears the work area (a failure there costs a
// warning, not the action), shows the notes in one warning and then doneText.
void CommitAndTell(Transaction& tx, ArchiveCycle& cycle, Host& host,
                   const std::vector<std::string>& notes, std::string_view doneText);

}  // namespace orvane
