#include <atomic>

#include "platform/error.h"
#include "platform/interrupt.h"
#include "platform/win32/windows_api.h"

namespace orvane {
namespace {

std::atomic<bool> caught{false};
std::atomic<bool> catching{false};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI NoteControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // closing: as always
  caught = true;
  return TRUE;
}

}  // namespace

InterruptCatcher::InterruptCatcher() {
  if (catching.exchange(true)) throw Error("Interrupts are caught already.");
  caught = false;
  ::SetConsoleCtrlHandler(NoteControl, TRUE);
}

InterruptCatcher::~InterruptCatcher() {
  ::SetConsoleCtrlHandler(NoteControl, FALSE);
  catching = false;
}

bool InterruptCatcher::Interrupted() const { return caught; }

int InterruptCatcher::ExitStatus() const { return caught ? 130 : 0; }

}  // namespace orvane
