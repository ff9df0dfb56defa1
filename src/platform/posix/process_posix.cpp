#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/posix/reached_open.h"
#include "platform/process.h"

extern char** environ;

namespace orvane {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A Windows executable begins with the bytes "MZ".
bool IsWindowsExecutable(const Path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[2] = {};
  ssize_t n;
  do {
    n = ::read(fd, magic, sizeof magic);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

// The first "wine" on PATH, looked up here so no shell is involved.
std::optional<std::string> FindWine() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    const std::string candidate =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/wine";
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// Sends the child's errno to the parent, which takes it for a failed start.
[[noreturn]] void ReportAndExit(int reportFd) {
  const int error = errno;
  while (::write(reportFd, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// What the child does between vfork and exec: only async-signal-safe calls, since it
// runs in the parent's memory, beside the parent's other threads, until the exec.
[[noreturn]] void RunChild(pid_t parent, int reportFd, const char* executable, char** argv,
                           int workFolder) {
  ::setpgid(0, 0);
  // Killed when the thread that started it ends; a parent that ended before this
  // took effect shows as a changed parent ID.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ReportAndExit(reportFd);
  if (::getppid() != parent) ::_exit(127);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &standard, nullptr);
  }
  if (::fchdir(workFolder) != 0) ReportAndExit(reportFd);
  const int input = ::open("/dev/null", O_RDONLY);
  if (input < 0) ReportAndExit(reportFd);
  if (input != STDIN_FILENO) {
    if (::dup2(input, STDIN_FILENO) < 0) ReportAndExit(reportFd);
    ::close(input);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(executable, argv, environ);
  ReportAndExit(reportFd);
}

// Starts the child and returns its pid once it runs the program; 0 when it cannot.
pid_t Spawn(const std::string& executable, std::vector<std::string>& argv, int workFolder) {
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return 0;
  // Signals stay blocked until the child has reset their handlers.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t parent = ::getpid();
  // The child borrows this process's memory until its exec, as posix_spawn does: a fork
  // would copy the page tables of everything this process holds (an archive image
  // being edited, say) at each start of a tool, and the parent would then fault on
  // every page it writes. This thread waits until the child has run its exec.
  const pid_t pid = ::vfork();
  if (pid == 0) {
    ::close(report[0]);
    RunChild(parent, report[1], executable.c_str(), pointers.data(), workFolder);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return 0;
  }
  // Set here too, so the group exists before anything is sent to it.
  ::setpgid(pid, pid);
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n != 0) {  // the exec failed (or its report could not be read)
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
  }
  return pid;
}

}  // namespace

Process Process::Start(const Path& programFile, std::string_view commandName,
                       const ProcessArguments& arguments, const Path& workFolder,
                       ShowState /*showState: windows have no show state here*/) {
  Process process;
  try {
    const Path program = std::filesystem::absolute(programFile);
    if (!FileExists(program) || !FolderExists(workFolder)) return process;

    std::vector<std::string> argv;
    std::string executable;
    if (IsWindowsExecutable(program)) {
      auto wine = FindWine();
      if (!wine) return process;
      executable = *wine;
      argv.push_back(*wine);
      argv.push_back(PathToBytes(program));
    } else {
      if (::access(program.c_str(), X_OK) != 0) return process;
      executable = PathToBytes(program);
      argv.emplace_back(commandName);
    }
    for (const auto& word : arguments.Words()) argv.push_back(word);

    // Opened as the file functions reach it: a work folder of the program's own that
    // is a link is refused, not entered.
    const int folder = OpenReached(workFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder < 0) return process;
    process.pid_ = Spawn(executable, argv, folder);
    ::close(folder);
  } catch (...) {
    // The runner ignores failures of its own steps: the program did not start.
  }
  return process;
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_), reaped_(other.reaped_), status_(other.status_) {
  other.pid_ = 0;
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Stop();
    pid_ = other.pid_;
    reaped_ = other.reaped_;
    status_ = other.status_;
    other.pid_ = 0;
  }
  return *this;
}

Process::~Process() { Stop(); }

bool Process::Started() const { return pid_ > 0; }

WaitResult Process::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return WaitResult::Failed;
  if (reaped_) return WaitResult::Ended;
  auto poll = [this]() -> std::optional<WaitResult> {
    int status = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (r == static_cast<pid_t>(pid_)) {
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status)
                : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                      : -1;
      return WaitResult::Ended;
    }
    if (r < 0 && errno != EINTR) return WaitResult::Failed;
    return std::nullopt;
  };
  if (auto r = poll()) return *r;
  if (timeout.count() <= 0) return WaitResult::TimedOut;
  SleepMilliseconds(timeout);
  if (auto r = poll()) return *r;
  return WaitResult::TimedOut;
}

std::optional<int> Process::ExitStatus() const {
  if (!reaped_ || status_ < 0) return std::nullopt;
  return status_;
}

void Process::Stop() {
  if (pid_ <= 0 || reaped_) return;
  const auto pid = static_cast<pid_t>(pid_);
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  // Only a child not yet reaped is surely ours (its ID and group cannot be reused);
  // one that cannot be waited for is left alone.
  if (r == 0) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  reaped_ = true;
}

std::optional<std::string> CannotRunHere(const Path& programFile) {
  try {
    if (!FileExists(programFile) || !IsWindowsExecutable(programFile) || FindWine()) {
      return std::nullopt;
    }
  } catch (...) {
    return std::nullopt;  // the start will tell
  }
  return "Wine is needed to run the Windows tool " + PathToBytes(programFile.filename()) +
         ": install it (on Debian or Ubuntu: sudo apt install wine), or put a Linux build of "
         "the tool in its place";
}

void SleepMilliseconds(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return;
  timespec left{static_cast<time_t>(duration.count() / 1000),
                static_cast<long>((duration.count() % 1000) * 1000000L)};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace orvane
