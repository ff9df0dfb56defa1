#include "platform/fault.h"

#include "platform/error.h"

namespace orvane::fault {
namespace {

Mode mode = Mode::Off;
std::uint64_t target = 0;
std::uint64_t calls = 0;
bool crashed = false;
bool withoutOpenat2 = false;
void (*action)(void*) = nullptr;
void* actionContext = nullptr;

}  // namespace

void Arm(Mode m, std::uint64_t call) {
  action = nullptr;
  mode = m;
  target = call;
  calls = 0;
  crashed = false;
}

void Disarm() { Arm(Mode::Off, 0); }

std::uint64_t Calls() { return calls; }

void WalkWithoutOpenat2(bool on) { withoutOpenat2 = on; }
bool WalkingWithoutOpenat2() { return withoutOpenat2; }

void CallAt(std::uint64_t call, void (*act)(void*), void* context) {
  Arm(Mode::Off, call);
  action = act;
  actionContext = context;
}

void Point(const Path& path) {
  if (action != nullptr) {
    if (++calls == target) action(actionContext);
    return;
  }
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
