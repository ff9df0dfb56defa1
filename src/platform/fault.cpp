#include "platform/fault.h"

#include "platform/error.h"

namespace orvane::fault {
namespace {

Mode mode = Mode::Off;
std::uint64_t target = 0;
std::uint64_t calls = 0;
bool crashed = false;
std::uint64_t flushes = 0;

}  // namespace

void Arm(Mode m, std::uint64_t call) {
  mode = m;
  target = call;
  calls = 0;
  crashed = false;
}

void Disarm() { Arm(Mode::Off, 0); }

std::uint64_t Calls() { return calls; }

std::uint64_t Flushes() { return flushes; }

void Flushed(const Path&) { ++flushes; }

void Point(const Path& path) {
  if (mode == Mode::Off) return;
  if (crashed) throw Crash{};
  if (++calls != target) return;
  switch (mode) {
    case Mode::IoError:
      throw Error::OnPath("Cannot change", path, "Input/output error");
    case Mode::DiskFull:
      throw Error::OnPath("Cannot change", path, "No space left on device");
    case Mode::Crash:
      crashed = true;
      throw Crash{};
    case Mode::Off:
      return;
  }
}

}  // namespace orvane::fault
