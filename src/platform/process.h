#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

// Starting an external program in a working folder and waiting for its end in slices.
namespace orvane {

// The arguments of a program, kept in two forms: the text that follows the program
// and one blank on a Windows command line, and the words of an argument vector.
// Literal text is split into words at blanks; a name is always one word (never split),
// and is quoted in the text only when it is empty or holds white space or a quotation mark.
class ProcessArguments {
 public:
  ProcessArguments& Text(std::string_view text) {
    text_ += text;
    for (char c : text) {
      if (c == ' ') {
        wordOpen_ = false;
      } else {
        WordToExtend() += c;
      }
    }
    return *this;
  }

  ProcessArguments& Name(std::string_view name) {
    text_ += QuoteName(name);
    WordToExtend() += name;
    return *this;
  }

  // The command line text after the program and its blank; empty for no arguments.
  const std::string& CommandText() const { return text_; }
  // The argument vector without the program itself.
  const std::vector<std::string>& Words() const { return words_; }

  // name as one word of a Windows command line (the rules of CommandLineToArgvW):
  // unchanged unless it is empty or holds a blank, a tab or a quotation mark.
  static std::string QuoteName(std::string_view name) {
    if (!name.empty() && name.find_first_of(" \t\n\v\"") == std::string_view::npos) {
      return std::string(name);
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : name) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quotation mark are doubled, and the mark escaped.
      out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      backslashes = 0;
      out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
  }

 private:
  std::string& WordToExtend() {
    if (!wordOpen_) {
      words_.emplace_back();
      wordOpen_ = true;
    }
    return words_.back();
  }

  std::string text_;
  std::vector<std::string> words_;
  bool wordOpen_ = false;
};

// The show states of a program's first window (the platform's ShowWindow values).
enum class ShowState : int {
  Hide = 0,
  ShowNormal = 1,
  ShowMinimized = 2,
  ShowMaximized = 3,
  ShowNoActivate = 4,
  Minimize = 6,
};

enum class WaitResult { Ended, TimedOut, Failed };

// A started program, opened for waiting, stopping and reading its exit status.
// The program never outlives this process: on POSIX it leads a process group of its
// own and is killed when the thread that started it ends; on Windows it runs in a job
// object that ends it, and whatever it started, once the job's handle is closed.
class Process {
 public:
  // Starts programFile without waiting, with workFolder as its current folder and
  // commandName (a bare name) as the first word of its command line. The process of
  // the caller keeps its own current folder. Never throws: a program that cannot be
  // started, or whose process cannot be opened, gives a Process that is not Started().
  // On POSIX a file that begins with "MZ" runs through "wine" found on PATH.
  static Process Start(const Path& programFile, std::string_view commandName,
                       const ProcessArguments& arguments, const Path& workFolder,
                       ShowState showState);

  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A program still running is stopped.
  ~Process();

  bool Started() const;

  // Waits at most timeout for the program's end. Ended once it has ended (and
  // every later call); Failed when the platform cannot wait for it.
  WaitResult Wait(std::chrono::milliseconds timeout);

  // Ends the program and what it started (its process group; its job), and returns
  // once the program has ended.
  void Stop();

  // Once Wait has said Ended: the program's exit status (on POSIX, 128 plus the signal
  // for one that a signal ended); nullopt before its end or when it cannot be read.
  std::optional<int> ExitStatus() const;

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
  void* job_ = nullptr;
#else
  long pid_ = 0;
  bool reaped_ = false;
  int status_ = -1;
#endif
};

// The Windows command line: commandName alone for no arguments, otherwise
// commandName, one blank and the arguments' text. A commandName with a blank is quoted.
inline std::string CommandLineText(std::string_view commandName,
                                   const ProcessArguments& arguments) {
  std::string line = ProcessArguments::QuoteName(commandName);
  if (!arguments.CommandText().empty()) line += " " + arguments.CommandText();
  return line;
}

void SleepMilliseconds(std::chrono::milliseconds duration);

// Why programFile could not run on this system, for the person, when that can be told
// before it is tried: on POSIX, a Windows program (it begins with "MZ") while no "wine"
// is on PATH. nullopt when it may be tried (always on Windows).
std::optional<std::string> CannotRunHere(const Path& programFile);

}  // namespace orvane
