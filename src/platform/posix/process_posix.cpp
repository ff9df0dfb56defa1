#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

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

class SpawnSetup {
 public:
  SpawnSetup() {
    okActions_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    okAttributes_ = ::posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (okActions_) ::posix_spawn_file_actions_destroy(&actions_);
    if (okAttributes_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child starts in workFolder with standard input from /dev/null and the
  // signal mask and dispositions of a fresh program.
  bool Prepare(const Path& workFolder) {
    if (!okActions_ || !okAttributes_) return false;
    if (::posix_spawn_file_actions_addchdir_np(&actions_, workFolder.c_str()) != 0) return false;
    if (::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
        0) {
      return false;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    return ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
           ::posix_spawnattr_setflags(&attributes_,
                                      POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }

  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool okActions_ = false;
  bool okAttributes_ = false;
};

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

    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.Prepare(workFolder)) return process;
    pid_t pid = 0;
    if (::posix_spawn(&pid, executable.c_str(), setup.Actions(), setup.Attributes(),
                      pointers.data(), environ) != 0) {
      return process;
    }
    process.pid_ = pid;
  } catch (...) {
    // The runner ignores failures of its own steps: the program did not start.
  }
  return process;
}

Process::Process(Process&& other) noexcept : pid_(other.pid_), reaped_(other.reaped_) {
  other.pid_ = 0;
}

namespace {

// Reaps a child that has ended meanwhile; one still running is left alone.
void ReapIfEnded(long pid, bool reaped) {
  if (pid > 0 && !reaped) {
    int status = 0;
    ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  }
}

}  // namespace

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    ReapIfEnded(pid_, reaped_);
    pid_ = other.pid_;
    reaped_ = other.reaped_;
    other.pid_ = 0;
  }
  return *this;
}

Process::~Process() { ReapIfEnded(pid_, reaped_); }

bool Process::Started() const { return pid_ > 0; }

WaitResult Process::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return WaitResult::Failed;
  if (reaped_) return WaitResult::Ended;
  auto poll = [this]() -> std::optional<WaitResult> {
    int status = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (r == static_cast<pid_t>(pid_)) {
      reaped_ = true;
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

void SleepMilliseconds(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return;
  timespec left{static_cast<time_t>(duration.count() / 1000),
                static_cast<long>((duration.count() % 1000) * 1000000L)};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace orvane
