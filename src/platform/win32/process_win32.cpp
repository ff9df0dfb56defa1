#include "platform/win32/windows_api.h"

#include <string>

#include "platform/process.h"
#include "platform/win32/long_path.h"

namespace orvane {
namespace {

// Command line text is bytes in the system's code page, as the ANSI functions take it.
bool Widen(const std::string& bytes, std::wstring& out) {
  out.clear();
  if (bytes.empty()) return true;
  const int n =
      ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return false;
  out.assign(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return true;
}

}  // namespace

Process Process::Start(const Path& programFile, std::string_view commandName,
                       const ProcessArguments& arguments, const Path& workFolder,
                       ShowState showState) {
  Process process;
  try {
    std::wstring commandLine;
    if (!Widen(CommandLineText(commandName, arguments), commandLine)) return process;
    // The program and its current folder take the extended form only past MAX_PATH:
    // older systems refuse it for a current folder.
    auto longOnly = [](const Path& path) {
      std::wstring plain = std::filesystem::absolute(path).wstring();
      return plain.size() < MAX_PATH - 2 ? plain : ExtendedPath(path);
    };
    const std::wstring application = longOnly(programFile);
    const std::wstring folder = longOnly(workFolder);

    // Closing the last handle of the job ends everything in it, so the program and
    // what it starts end with this process at the latest.
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return process;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
      ::CloseHandle(job);
      return process;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showState);
    PROCESS_INFORMATION info{};
    // The program is named by its full path, so it is taken from workFolder and
    // never looked up along the search path; the command line keeps the bare name.
    // It starts suspended so that it cannot start anything before it is in the job,
    // and in a process group of its own, which the console's Ctrl+C passes over (as
    // on POSIX): that is for this program, which stops the tool itself.
    if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP, nullptr, folder.c_str(),
                          &startup, &info)) {
      ::CloseHandle(job);
      return process;
    }
    // The creation handle is held until the process is opened by its ID, so the
    // ID cannot be reused by another process in between. Waiting needs SYNCHRONIZE,
    // reading the exit status PROCESS_QUERY_LIMITED_INFORMATION: without it
    // GetExitCodeProcess is refused and a tool that succeeded looks failed.
    HANDLE handle = nullptr;
    if (::AssignProcessToJobObject(job, info.hProcess)) {
      handle = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                             info.dwProcessId);
    }
    if (handle != nullptr && ::ResumeThread(info.hThread) != static_cast<DWORD>(-1)) {
      process.handle_ = handle;
      process.job_ = job;
    } else {
      ::TerminateProcess(info.hProcess, 1);
      if (handle != nullptr) ::CloseHandle(handle);
      ::CloseHandle(job);
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  } catch (...) {
    // The runner ignores failures of its own steps: the program did not start.
  }
  return process;
}

namespace {

void CloseProcess(void*& handle, void*& job) {
  if (job != nullptr) ::CloseHandle(job);  // ends what still runs in it
  if (handle != nullptr) ::CloseHandle(handle);
  job = nullptr;
  handle = nullptr;
}

}  // namespace

Process::Process(Process&& other) noexcept : handle_(other.handle_), job_(other.job_) {
  other.handle_ = nullptr;
  other.job_ = nullptr;
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    CloseProcess(handle_, job_);
    handle_ = other.handle_;
    job_ = other.job_;
    other.handle_ = nullptr;
    other.job_ = nullptr;
  }
  return *this;
}

Process::~Process() { CloseProcess(handle_, job_); }

bool Process::Started() const { return handle_ != nullptr; }

WaitResult Process::Wait(std::chrono::milliseconds timeout) {
  if (handle_ == nullptr) return WaitResult::Failed;
  const DWORD ms = timeout.count() <= 0 ? 0 : static_cast<DWORD>(timeout.count());
  switch (::WaitForSingleObject(handle_, ms)) {
    case WAIT_OBJECT_0:
      return WaitResult::Ended;
    case WAIT_FAILED:
      return WaitResult::Failed;
    default:  // WAIT_TIMEOUT, and anything else: wait again
      return WaitResult::TimedOut;
  }
}

std::optional<int> Process::ExitStatus() const {
  DWORD code = 0;
  if (handle_ == nullptr || ::WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(handle_, &code)) {
    return std::nullopt;
  }
  return static_cast<int>(code);
}

void Process::Stop() {
  if (job_ != nullptr) ::TerminateJobObject(job_, 1);
  if (handle_ != nullptr) ::WaitForSingleObject(handle_, INFINITE);
}

std::optional<std::string> CannotRunHere(const Path& /*programFile*/) { return std::nullopt; }

void SleepMilliseconds(std::chrono::milliseconds duration) {
  if (duration.count() > 0) ::Sleep(static_cast<DWORD>(duration.count()));
}

}  // namespace orvane
