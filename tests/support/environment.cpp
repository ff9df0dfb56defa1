/*
 * Gives one interface to the environment variables of the whole process on both platforms, with an
 * object that restores the earlier state when its scope ends. The fault sampling at the end reads
 * its setting through the same functions, parses it once, and answers later calls from the stored
 * pair.
 */
#include "support/environment.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace orvane::test {

// Keeps unset (nullopt) apart from set but empty. The value is copied because a later change to
// the environment may invalidate getenv's pointer.
std::optional<std::string> GetEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  // An empty value would remove the variable there.
  if (value.empty()) throw std::invalid_argument("Windows keeps no empty variable: " + name);
  const bool ok = ::_putenv_s(name.c_str(), value.c_str()) == 0;
#else
  const bool ok = ::setenv(name.c_str(), value.c_str(), 1) == 0;
#endif
  if (!ok) throw std::runtime_error("cannot set " + name);
}

void UnsetEnvironment(const std::string& name) {
#ifdef _WIN32
  // On Windows, setting an empty value is how a variable is removed.
  const bool ok = ::_putenv_s(name.c_str(), "") == 0;
#else
  const bool ok = ::unsetenv(name.c_str()) == 0;
#endif
  if (!ok) throw std::runtime_error("cannot unset " + name);
}

// saved_ reads the member name_, since the parameter has been moved from; this relies on name_
// being declared first. The old value is taken before the change.
ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), saved_(GetEnvironment(name_)) {
  if (value) {
    SetEnvironment(name_, *value);
  } else {
    UnsetEnvironment(name_);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  try {
    if (saved_) {
      SetEnvironment(name_, *saved_);
    } else {
      UnsetEnvironment(name_);
    }
  } catch (const std::exception&) {
    // Nothing better to do in a destructor; the next test sets what it needs.
  }
}

namespace {

// K and R of ORVANE_FAULT_SAMPLE; K is 1 without it.
std::pair<std::uint64_t, std::uint64_t> FaultSample() {
  // Parsed on the first call, so later changes to the variable have no effect. If parsing throws,
  // the static stays uninitialised and the next call tries again.
  static const std::pair<std::uint64_t, std::uint64_t> sample = [] {
    const auto text = GetEnvironment("ORVANE_FAULT_SAMPLE");
    if (!text || text->empty()) return std::pair<std::uint64_t, std::uint64_t>{1, 0};
    const std::size_t slash = text->find('/');
    try {
      std::size_t used = 0;
      const auto k = std::stoull(text->substr(0, slash), &used);
      // The number must reach exactly to the slash: "4/1" uses one character and passes, "4x/1"
      // does not.
      if (slash == std::string::npos || used != slash || k == 0) throw std::invalid_argument("");
      const std::string rest = text->substr(slash + 1);
      const auto r = std::stoull(rest, &used);
      // R must be below K, or no point would ever match.
      if (used != rest.size() || r >= k) throw std::invalid_argument("");
      return std::pair<std::uint64_t, std::uint64_t>{k, r};
    } catch (const std::logic_error&) {
      // stoull's own exceptions, for no number and for overflow, are logic errors too, so every
      // malformed value gets this message.
      throw std::invalid_argument("ORVANE_FAULT_SAMPLE is \"" + *text +
                                  "\"; it must be K/R with R < K");
    }
  }();
  return sample;
}

}  // namespace

bool FaultPointSampled(std::uint64_t n) {
  const auto [k, r] = FaultSample();
  // With 4/1 the points 1, 5, 9 and so on are tried; the default 1/0 matches every n.
  return n % k == r;
}

std::string FaultSampleNote() {
  const auto [k, r] = FaultSample();
  if (k == 1) return "";
  return " (sample " + std::to_string(k) + "/" + std::to_string(r) + ")";
}

}  // namespace orvane::test
