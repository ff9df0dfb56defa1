/*
 * Runs an engine's steps under the action log and ends a staged transaction in a fixed order: the
 * host's consent, commit, cleanup, notes, completion message.
 */
#include "action/action.h"

#include "platform/error.h"
#include "transaction/action_log.h"

namespace orvane {

ActionOutcome RunLoggedAction(const GameFolder& game, Host& host, const ActionName& name,
                              const std::function<ActionOutcome(Host&)>& run) {
  ActionOutcome outcome = ActionOutcome::Done;
  RunLogged(game, host, name, [&](Host& told) {
    outcome = run(told);
    // The log is told only whether the action halted, so the outcome itself leaves through the
    // captured variable.
    return outcome == ActionOutcome::Halted;
  });
  return outcome;
}

void RunLoggedChanges(const GameFolder& game, Host& host, const ActionName& name,
                      const std::function<std::vector<MadeChanges>()>& run) {
  std::vector<MadeChanges> made;
  RunLogged(game, host, name, [&](Host&) {
    made = run();
    return false;
  });
  // A run that throws never gets here, so only finished changes are logged; a failed append warns
  // and the loop goes on.
  for (MadeChanges& one : made) {
    if (auto warning = AppendToActionLog(
            game, {{}, name.noun, std::move(one.subject), "done", {}, std::move(one.changes)})) {
      host.ShowMessage(*warning, kAppTitle, Icon::Warning);
    }
  }
}

void CommitAndTell(Transaction& tx, ArchiveCycle& cycle, Host& host,
                   const std::vector<std::string>& notes, std::string_view doneText) {
  // Last chance to cancel: throwing here leaves the staged steps uncommitted.
  if (!host.CommitBegins()) throw Cancelled();
  for (const auto& warning : tx.Commit()) host.ShowMessage(warning, kAppTitle, Icon::Warning);
  try {
    // The commit has already returned, so an Error escaping here would skip the notes and doneText
    // of a finished action.
    cycle.ClearWorkArea();
  } catch (const Error& e) {
    host.ShowMessage(std::string("The work area could not be cleared: ") + e.what(), kAppTitle,
                     Icon::Warning);
  }
  if (!notes.empty()) {
    std::string text;
    for (const auto& note : notes) text += (text.empty() ? "" : "\r\n\r\n") + note;
    host.ShowMessage(text, kAppTitle, Icon::Warning);
  }
  host.ShowMessage(doneText, kAppTitle, Icon::None);
}

}  // namespace orvane
