#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/game_folder.h"
#include "base/host.h"
#include "transaction/transaction.h"

// The action log, "\dlc\orvane.log": one entry for each action on the game folder
// (install, removal, adding, saving of the character IDs, recovery), appended when it ends,
// with every file and archive member it changed. It is the person's record; nothing
// of the program reads it back to decide anything, so a log that cannot be written
// costs a warning, never the action.
//
// The file is text, one line per record, fields separated by TAB (a TAB, line end or
// backslash inside a field is written \t, \n, \r, \\):
//   TIME  ACTION  PACKAGE  OUTCOME  DETAIL          an entry
//   <TAB>KIND  PATH  TO  NOTE  MEMBER...          each change of the entry before it
namespace orvane {

struct LogEntry {
  std::string time;     // UTC, "2026-12-22T09:49:30Z"
  std::string action;   // "installation", "removal", "adding", "saving of the character IDs",
                        // "recovery"
  std::string package;  // the package's file name; "" when the action has none
  std::string outcome;  // "done", "halted", "cancelled", "failed", "completed", "discarded"
  std::string detail;   // what the person was told when it halted or failed, on one line
  std::vector<StepRecord> changes;
};

Path ActionLogPath(const GameFolder& game);

// Appends entry, its time set to now when empty. Never throws: when the log cannot
// be written, returns the warning for the person.
std::optional<std::string> AppendToActionLog(const GameFolder& game, LogEntry entry);

// The entries of the log, oldest first; nothing when there is no log. Lines that are
// no record (edited by hand) are passed over. Throws Error when it cannot be read.
std::vector<LogEntry> ReadActionLog(const GameFolder& game);

// Runs an action that commits through a Transaction (the commit logs what it
// changed) and logs the ends that change nothing: a halt, with the message the
// person got, and a failure (an Error), with its message, thrown on. action talks to
// the person through the Host it is given and returns true when it halted.
void RunLogged(const GameFolder& game, Host& host, const ActionName& name,
               const std::function<bool(Host&)>& action);

}  // namespace orvane
