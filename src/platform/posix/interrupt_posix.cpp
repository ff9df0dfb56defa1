#include <signal.h>

#include <atomic>

#include "platform/error.h"
#include "platform/interrupt.h"

namespace orvane {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

// The signal that came, 0 for none; written by the handler alone.
volatile sig_atomic_t caught = 0;
struct sigaction before[2];
std::atomic<bool> catching{false};

extern "C" void NoteSignal(int signal) { caught = signal; }

}  // namespace

InterruptCatcher::InterruptCatcher() {
  if (catching.exchange(true)) throw Error("Interrupts are caught already.");
  caught = 0;
  struct sigaction note {};
  note.sa_handler = NoteSignal;
  ::sigemptyset(&note.sa_mask);
  // Restarted calls: a file operation under way is not failed by the signal.
  note.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) {
    ::sigaction(kSignals[i], nullptr, &before[i]);
    // A signal the program was started to ignore (a background job) stays ignored.
    if (before[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &note, nullptr);
  }
}

InterruptCatcher::~InterruptCatcher() {
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &before[i], nullptr);
  catching = false;
}

bool InterruptCatcher::Interrupted() const { return caught != 0; }

int InterruptCatcher::ExitStatus() const { return caught == 0 ? 0 : 128 + caught; }

}  // namespace orvane
