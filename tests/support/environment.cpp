#include "support/environment.h"

#include <cstdlib>
#include <stdexcept>

namespace orvane::test {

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
  const bool ok = ::_putenv_s(name.c_str(), "") == 0;
#else
  const bool ok = ::unsetenv(name.c_str()) == 0;
#endif
  if (!ok) throw std::runtime_error("cannot unset " + name);
}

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

}  // namespace orvane::test
