#pragma once

#include <chrono>

// For tests only: the pause after a tool's start that ShellAndWait pays (200 ms in
// the program). The fault loops run the installs hundreds of times and shorten it.
namespace orvane::seam {

void SetStartPause(std::chrono::milliseconds pause);
std::chrono::milliseconds StartPause();

// Shortens the pause while the object lives.
class ShortStartPause {
 public:
  explicit ShortStartPause(std::chrono::milliseconds pause) : saved_(StartPause()) {
    SetStartPause(pause);
  }
  ~ShortStartPause() { SetStartPause(saved_); }
  ShortStartPause(const ShortStartPause&) = delete;
  ShortStartPause& operator=(const ShortStartPause&) = delete;

 private:
  std::chrono::milliseconds saved_;
};

}  // namespace orvane::seam
