/*
 * Starts the command line program as a child process, keeps its standard output and error in files
 * of a temporary folder, and hands back the exit status with both texts. LaunchOf turns a CliStart
 * into a Launch, StartProgram starts it and WaitForProgram collects its status; the files are read
 * only after that. RunCliFrom does this in one go, while RunningCli keeps the state between the
 * steps so that a test can act in the meantime. Windows and POSIX each have their own version of
 * the process functions, with the same names.
 */
#include "cli_runner.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/fs.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include "platform/process.h"
#include "platform/win32/windows_api.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// POSIX leaves it to the program to declare this variable.
extern char** environ;
#endif

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// Left out of the inherited environment, so a setting on the developer's machine can't steer a
// test. A test that wants it passes it in Launch::environment.
constexpr std::string_view kGameVariable = "ORVANE_GAME";

// What one run of a program is given.
struct Launch {
  fs::path program;
  std::vector<std::string> args;  // after the program's own name
  fs::path folder;                // empty: the test's current folder
  // "NAME=VALUE" each; an entry replaces an inherited variable of the same name.
  std::vector<std::string> environment;
  // Created or emptied at the start, and complete once the program has ended.
  fs::path out, err;
  bool interruptible = false;  // Windows: a console of its own
};

#ifdef _WIN32

// Closes its handle when it goes. Both empty values are checked, because CreateFileW reports
// failure with INVALID_HANDLE_VALUE while an unset process handle is null. Copying is off, so no
// handle is closed twice.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE value) : h(value) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
  }
};

// A handle the started program inherits.
HANDLE OpenInherited(const std::wstring& name, DWORD access, DWORD creation) {
  // The TRUE marks the handle as inheritable; CreateProcessW passes on only handles marked so.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE h = ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + PathToBytes(name) + " for the program");
  }
  return h;
}

// The search for "=" starts at the second character, because Windows keeps variables whose names
// begin with "=": "=C:=C:\work" has the name "=C:". Without a further "=" the whole text is the
// name.
std::wstring NameOf(std::wstring_view variable) {
  return std::wstring(variable.substr(0, variable.find(L'=', 1)));
}

// Windows ignores letter case in variable names, so "Path" and "PATH" are one variable.
bool SameName(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The current environment without ORVANE_GAME and the names added, then the added
// variables, sorted by name as Windows keeps an environment block.
std::wstring EnvironmentBlock(const std::vector<std::string>& additions) {
  std::vector<std::wstring> added;
  for (const auto& variable : additions) added.push_back(PathFromBytes(variable).wstring());
  std::vector<std::wstring> variables;
  wchar_t* current = ::GetEnvironmentStringsW();
  // The block is a row of zero-terminated strings closed by an empty one, so each step skips the
  // text and its zero.
  for (const wchar_t* v = current; v != nullptr && *v != L'\0'; v += std::wcslen(v) + 1) {
    const std::wstring name = NameOf(v);
    const bool dropped =
        SameName(name, PathFromBytes(kGameVariable).wstring()) ||
        std::any_of(added.begin(), added.end(),
                    [&](const std::wstring& a) { return SameName(name, NameOf(a)); });
    if (!dropped) variables.emplace_back(v);
  }
  if (current != nullptr) ::FreeEnvironmentStringsW(current);
  variables.insert(variables.end(), added.begin(), added.end());
  std::stable_sort(variables.begin(), variables.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     const std::wstring x = NameOf(a), y = NameOf(b);
                     return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                                   static_cast<int>(y.size()),
                                                   TRUE) == CSTR_LESS_THAN;
                   });
  std::wstring block;
  // Each variable keeps its own terminating zero, and one more closes the block.
  for (const auto& v : variables) block += v + L'\0';
  block += L'\0';
  return block;
}

// A started program: its process, until it is waited for.
struct Started {
  // Open from StartProgram until WaitForProgram takes it over.
  HANDLE process = nullptr;
  DWORD id = 0;
};

Started StartProgram(const Launch& launch) {
  // The command line the program's C runtime splits back into the same words, widened
  // from the system's code page as the program's own tool runner does.
  ProcessArguments arguments;
  for (std::size_t i = 0; i < launch.args.size(); ++i) {
    if (i > 0) arguments.Text(" ");
    arguments.Name(launch.args[i]);
  }
  const fs::path program = fs::absolute(launch.program);
  // Not const: CreateProcessW may write into the command line it is given.
  std::wstring commandLine =
      PathFromBytes(CommandLineText(PathToBytes(program), arguments)).wstring();
  std::wstring environment = EnvironmentBlock(launch.environment);
  const std::wstring folder = launch.folder.empty() ? L"" : fs::absolute(launch.folder).wstring();

  // Reading from NUL ends at once, so the program can't hang waiting for input. The three handles
  // are closed here on return; the program has its inherited ones.
  Handle in(OpenInherited(L"NUL", GENERIC_READ, OPEN_EXISTING));
  Handle out(OpenInherited(launch.out.wstring(), GENERIC_WRITE, CREATE_ALWAYS));
  Handle err(OpenInherited(launch.err.wstring(), GENERIC_WRITE, CREATE_ALWAYS));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.h;
  startup.hStdOutput = out.h;
  startup.hStdError = err.h;
  PROCESS_INFORMATION info{};
  // A console of its own (hidden), so that Ctrl+C can be sent to it alone.
  const DWORD flags =
      CREATE_UNICODE_ENVIRONMENT | (launch.interruptible ? CREATE_NEW_CONSOLE : 0);
  if (launch.interruptible) {
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  // A null folder means the test's current folder. The TRUE lets the program inherit the three
  // handles.
  if (!::CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        flags, environment.data(), folder.empty() ? nullptr : folder.c_str(),
                        &startup, &info)) {
    throw std::runtime_error("cannot start " + PathToBytes(program) + ": error " +
                             std::to_string(::GetLastError()));
  }
  ::CloseHandle(info.hThread);
  return {info.hProcess, info.dwProcessId};
}

// A timeout of 0 only asks. The handle stays open, so WaitForProgram can still fetch the exit
// code.
bool HasEnded(const Started& started) {
  return ::WaitForSingleObject(started.process, 0) == WAIT_OBJECT_0;
}

int WaitForProgram(Started& started) {
  // The guard takes the handle first, so it is closed even when the wait throws.
  Handle process(started.process);
  started.process = nullptr;
  DWORD code = 0;
  if (::WaitForSingleObject(process.h, INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process.h, &code)) {
    throw std::runtime_error("no exit status from the program");
  }
  return static_cast<int>(code);
}

// The test's own answer to the Ctrl+C it sends. A handler, not the flag that ignores
// Ctrl+C: the programs the test starts later would inherit the flag.
BOOL WINAPI SwallowControl(DWORD event) { return event == CTRL_C_EVENT; }

// Ctrl+C, as its console gives it to the programs attached to it: the test joins that
// console for the moment.
void Interrupt(const Started& started) {
  static const bool swallowing = ::SetConsoleCtrlHandler(SwallowControl, TRUE) != FALSE;
  static_cast<void>(swallowing);
  ::FreeConsole();
  // A process can be attached to one console at most, so the test has to leave its own before
  // joining the program's.
  if (!::AttachConsole(started.id)) {
    throw std::runtime_error("AttachConsole failed: error " + std::to_string(::GetLastError()));
  }
  // Group 0 means every process on the console, which now includes the test itself; hence the
  // handler set above.
  const BOOL sent = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  // Kept before FreeConsole, which may set another error.
  const DWORD error = ::GetLastError();
  ::FreeConsole();
  if (!sent) {
    throw std::runtime_error("GenerateConsoleCtrlEvent failed: error " + std::to_string(error));
  }
}

int RunProgram(const Launch& launch) {
  Started started = StartProgram(launch);
  return WaitForProgram(started);
}

#else

std::string NameOf(std::string_view variable) {
  return std::string(variable.substr(0, variable.find('=')));
}

// The program file name finds along PATH, or empty.
fs::path FoundOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset PATH is searched as an empty one: nothing is found.
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // An empty entry, as in "/bin::/usr/bin", leaves the bare name, which is looked up in the
    // current folder.
    const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return {};
}

struct Started {
  pid_t pid = -1;
  std::string program;
  // waitpid gives a child's status only once, so HasEnded has to keep it for WaitForProgram.
  std::optional<int> raw;  // its wait status, once HasEnded has seen it
};

// Everything the child needs is made before fork: between fork and exec only calls
// that are safe there. A failure before exec comes back as its errno through a pipe.
Started StartProgram(const Launch& launch) {
  std::vector<std::string> words = {launch.program.string()};
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  // The pointers lead into words, which must not change from here on. The same goes for envp and
  // variables.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string name = NameOf(*v);
    const bool dropped = name == kGameVariable ||
                         std::any_of(launch.environment.begin(), launch.environment.end(),
                                     [&](const std::string& a) { return NameOf(a) == name; });
    if (!dropped) variables.emplace_back(*v);
  }
  variables.insert(variables.end(), launch.environment.begin(), launch.environment.end());
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  const std::string folder = launch.folder.string();
  const std::string out = launch.out.string(), err = launch.err.string();
  int report[2];
  // The close-on-exec flag makes success visible: a working execve closes the child's write end,
  // and the parent reads end of file. Without it the parent would wait here until the program
  // ended.
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(report[0]);
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The chain stops at the first failure, leaving its errno for the report. The folder is
    // changed last, so relative names of the capture files are still resolved from the test's
    // folder.
    if (in >= 0 && o >= 0 && e >= 0 && ::dup2(in, 0) == 0 && ::dup2(o, 1) == 1 &&
        ::dup2(e, 2) == 2 && (folder.empty() || ::chdir(folder.c_str()) == 0)) {
      ::execve(argv[0], argv.data(), envp.data());
    }
    const int failure = errno;
    // The child leaves with _exit, so it neither runs the test's exit handlers nor flushes its
    // copied output buffers.
    [[maybe_unused]] const auto written = ::write(report[1], &failure, sizeof failure);
    ::_exit(127);
  }
  ::close(report[1]);
  int failure = 0;
  ssize_t got;
  // The parent has closed its own write end by now; otherwise this read would never see end of
  // file. A signal merely restarts it.
  while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  // Bytes in the pipe mean that the program never started. The child is still waited for, so that
  // no zombie is left behind.
  if (got > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::runtime_error("cannot start " + words[0] + ": " + std::strerror(failure));
  }
  return {pid, words[0], std::nullopt};
}

bool HasEnded(Started& started) {
  if (started.raw) return true;
  int raw = 0;
  // With WNOHANG, waitpid returns 0 while the program runs, which is no match for its pid.
  if (::waitpid(started.pid, &raw, WNOHANG) != started.pid) return false;
  started.raw = raw;
  return true;
}

int WaitForProgram(Started& started) {
  // A status already seen by HasEnded is used as it is; asking waitpid again would fail, since
  // that child is gone.
  int raw = started.raw.value_or(0);
  while (!started.raw && ::waitpid(started.pid, &raw, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  started.pid = -1;
  // Death by a signal is reported as a shell does it: SIGINT, number 2, gives 130.
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return WEXITSTATUS(raw);
}

// What a terminal sends the program it runs when Ctrl+C is pressed.
void Interrupt(const Started& started) {
  if (::kill(started.pid, SIGINT) != 0) throw std::runtime_error("kill failed");
}

int RunProgram(const Launch& launch) {
  Started started = StartProgram(launch);
  return WaitForProgram(started);
}

// Quotes one word for the shell. A single quote can't stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The same run with standard output and error on a terminal: script(1) gives the
// program one and copies what it writes there to out.
Launch OnATerminal(const Launch& launch) {
  std::string command = Quoted(launch.program.string());
  for (const auto& arg : launch.args) command += " " + Quoted(arg);
  // The copy keeps the folder, the environment and the capture files; only program and arguments
  // change.
  Launch through = launch;
  through.program = FoundOnPath("script");
  if (through.program.empty()) throw std::runtime_error("no script(1) on PATH");
  // -q drops script's own messages, -e passes on the program's exit status and -c names the
  // command. The transcript goes to /dev/null because the same text arrives on standard output.
  // The program's standard error lands there too, so CliResult::out holds both.
  through.args = {"-qec", command, "/dev/null"};
  return through;
}

#endif

}  // namespace

void PrintTo(const CliResult& result, std::ostream* os) {
  *os << "status " << result.status << "\n--- stdout\n"
      << result.out << "\n--- stderr\n"
      << result.err;
}

CliResult RunCli(const std::vector<std::string>& args) { return RunCliFrom({}, args); }

namespace {

Launch LaunchOf(const CliStart& start, const std::vector<std::string>& args,
                const fs::path& capture) {
  // The interruptible flag keeps its default of false; RunningCli sets it afterwards.
  return {start.program.empty() ? fs::path(PathFromBytes(ORVANE_DLC_PROGRAM)) : start.program,
          args,
          start.folder,
          start.environment,
          capture / "out",
          capture / "err"};
}

}  // namespace

// Defined here to keep the platform's process types out of the header. The capture folder is
// declared first and so destroyed last.
struct RunningCli::Run {
  TempDir capture;
  Launch launch;
  Started started;
};

RunningCli::RunningCli(const CliStart& start, const std::vector<std::string>& args)
    : run_(std::make_unique<Run>()) {
  if (start.terminal) throw std::logic_error("a running program is given no terminal");
  run_->launch = LaunchOf(start, args, run_->capture.path());
  // Must be set before StartProgram, which chooses the console by it.
  run_->launch.interruptible = true;
  run_->started = StartProgram(run_->launch);
}

// Waits without a time limit and doesn't interrupt the program, so a test must see to it that the
// program ends. Exceptions stop here, because one leaving a destructor would end the whole test
// run.
RunningCli::~RunningCli() {
  if (!waited_) {
    try {
      static_cast<void>(Wait());
    } catch (const std::exception&) {
      // The test has failed already.
    }
  }
}

// The qualifier is needed: inside the class, the member's name hides the free function.
void RunningCli::Interrupt() { test::Interrupt(run_->started); }

// After Wait the process handle or pid has been given up, so waited_ is asked first.
bool RunningCli::Ended() { return waited_ || HasEnded(run_->started); }

CliResult RunningCli::Wait() {
  // Set before the wait, so that the destructor doesn't try again if it throws. Wait is for one
  // call only, since WaitForProgram gives up the process.
  waited_ = true;
  CliResult result;
  result.status = WaitForProgram(run_->started);
  result.out = ReadBytes(run_->launch.out);
  result.err = ReadBytes(run_->launch.err);
  return result;
}

CliResult RunCliFrom(const CliStart& start, const std::vector<std::string>& args) {
  // Removed on return, after both files have been read into the result.
  TempDir capture;
  Launch launch = LaunchOf(start, args, capture.path());
  if (start.terminal) {
#ifdef _WIN32
    throw std::logic_error("no terminal for the program on Windows");
#else
    launch = OnATerminal(launch);
#endif
  }
  CliResult result;
  result.status = RunProgram(launch);
  result.out = ReadBytes(launch.out);
  result.err = ReadBytes(launch.err);
  return result;
}

bool CanRunOnATerminal() {
#ifdef _WIN32
  return false;
#else
  if (FoundOnPath("script").empty()) return false;
  TempDir capture;
  // Finding script isn't enough: a trial run of "true" shows that it takes these options and can
  // open a terminal here.
  return RunProgram(OnATerminal({FoundOnPath("true"), {}, {}, {}, capture.path() / "out",
                                 capture.path() / "err"})) == 0;
#endif
}

CliResult RunCliIn(const std::filesystem::path& game, std::vector<std::string> args) {
  // {"list"} becomes {"--game", folder, "list"}; args is taken by value, so the caller's list
  // stays as it was.
  args.insert(args.begin(), {"--game", PathToBytes(game)});
  return RunCli(args);
}

fs::path CliProgram() { return PathFromBytes(ORVANE_DLC_PROGRAM); }

}  // namespace orvane::test
