#pragma once

// Ctrl+C in a console program. While an InterruptCatcher lives, Ctrl+C (on POSIX
// SIGINT and SIGTERM; on Windows the console's Ctrl+C and Ctrl+Break) no longer ends
// the program: it is noted, and the program stops where it is safe to. Without one the
// signals do what they always do, and one the program was started to ignore stays
// ignored.
namespace orvane {

class InterruptCatcher {
 public:
  // At most one lives at a time.
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // Whether an interrupt came since this catcher was made.
  bool Interrupted() const;
  // The exit status that says so, as shells give it: 128 plus the signal (130 for
  // Ctrl+C, 143 for SIGTERM); 130 on Windows. 0 while none came.
  int ExitStatus() const;
};

}  // namespace orvane
