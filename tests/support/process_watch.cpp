/*
 * Waits for or kills a process known only by its ID, through process handles on Windows and
 * through a pidfd and signals elsewhere.
 */
#include "support/process_watch.h"

#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#else
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvane::test {

// stol skips leading white space and stops after the digits, so a trailing line end does no harm;
// text without a number throws.
long ProcessIdIn(const std::filesystem::path& file) { return std::stol(ReadBytes(file)); }

#ifdef _WIN32

void WaitForProcessEnd(long pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // A process that cannot be opened is taken as already ended.
  if (process == nullptr) return;
  ::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
}

void KillProcess(long pid) {
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // Termination is only requested by the call below, so the function then waits for the real end;
  // that wait needs the SYNCHRONIZE right.
  if (process == nullptr) throw std::runtime_error("no process " + std::to_string(pid));
  ::TerminateProcess(process, 9);
  ::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
}

#else

// A pidfd becomes readable when its process ends, also for one that is not our child.
void WaitForProcessEnd(long pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd < 0) {
    if (errno == ESRCH) return;
    throw std::runtime_error("pidfd_open failed: " + std::to_string(errno));
  }
  pollfd watch{fd, POLLIN, 0};
  // No time limit; a signal that interrupts the wait only restarts it.
  while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

void KillProcess(long pid) {
  // Returns once the signal is sent; WaitForProcessEnd tells when the process is gone.
  if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
    throw std::runtime_error("no process " + std::to_string(pid));
  }
}

#endif

}  // namespace orvane::test
