#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace orvane {

// The one failure type of the program: a message meant for the person.
// Every user action catches it once at the top, shows it and goes on.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}

  // A failed file operation: what was done, on which path, and the system's reason.
  static Error OnPath(const std::string& what, const std::filesystem::path& path,
                      const std::string& reason);
};

// An action the person cancelled before its commit began: nothing was changed.
class Cancelled : public Error {
 public:
  Cancelled() : Error("The action was cancelled before it changed anything.") {}
};

}  // namespace orvane
