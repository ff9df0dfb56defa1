#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Environment variables for a test and the programs it starts, the same on every platform.
namespace orvane::test {

std::optional<std::string> GetEnvironment(const std::string& name);
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

// Sets name (or, given nullopt, unsets it) while the object lives, then puts back
// what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Whether a loop over fault points tries point n. Every point, unless ORVANE_FAULT_SAMPLE
// says "K/R": then the points n with n % K == R. The slow runs (under Wine, under the
// sanitizers) try a share of the points, a different share from one run to the next;
// the plain run tries them all. A malformed value is an error, not every point. Under
// Windows the fault loops also split the points between two kinds of failure by
// parity, so K is best odd there.
bool FaultPointSampled(std::uint64_t n);
// The sample as the loops' messages name it: "" for every point, else " (sample K/R)".
std::string FaultSampleNote();

}  // namespace orvane::test
