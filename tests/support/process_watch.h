#pragma once

#include <filesystem>

// Watching processes that a test did not start itself, by process ID.
namespace orvane::test {

// The process ID in file (as the sleeper writes it).
long ProcessIdIn(const std::filesystem::path& file);

// Returns once the process has ended (at once when there is none of that ID).
void WaitForProcessEnd(long pid);

// Kills the process alone, not what it started.
void KillProcess(long pid);

}  // namespace orvane::test
