// A stand-in for an outside tool that does what a test tells it, the same on every
// platform. A test copies it under the tool's name (say "bspatch.exe") and writes the
// steps into the file of that name in the folder ORVANE_TOOL_SCRIPTS names. One step a
// line, words separated by blanks; "#" starts a comment line.
//
//   log                    appends "<name><arg1><arg2>..." and a line end to the
//                          file ORVANE_TOOL_LOG names (name as the command line gave it)
//   copy FROM TO           copies a file, making TO's folders, replacing TO
//   mkdir FOLDER           makes a folder and its parents
//   write FILE TEXT...     writes the rest of the line (may be empty) to FILE
//   append FILE TEXT...    appends the rest of the line and a line end to FILE
//   remove FILE            deletes a file or an empty folder, if it is there
//   sleep MS               sleeps
//   waitfor FILE           waits until FILE exists (a test lets the tool go on)
//   run PROGRAM ARGS...    runs PROGRAM (a path) with ARGS in the current folder and
//                          waits; a status other than 0 ends the tool with that status
//   exit N                 ends with status N
//
// In each word, $1 ... $9 are the tool's arguments, $last its last one, $cwd the
// current folder and ${NAME} an environment variable; a word that is just $@ stands
// for all the arguments, one word each. Paths take "\" and "/" alike. After the last
// step the tool ends with status 0; a step that fails ends it with status 70 and a
// message on standard error.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

fs::path ToPath(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return orvane::PathFromBytes(name);
}

std::string Expand(const std::string& word, const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '$' || i + 1 == word.size()) {
      out += word[i];
      continue;
    }
    const char next = word[i + 1];
    if (next >= '1' && next <= '9') {
      const std::size_t n = static_cast<std::size_t>(next - '0');
      if (n < args.size()) out += args[n];
      ++i;
    } else if (word.compare(i, 5, "$last") == 0) {
      if (args.size() > 1) out += args.back();
      i += 4;
    } else if (word.compare(i, 4, "$cwd") == 0) {
      out += orvane::PathToBytes(fs::current_path());
      i += 3;
    } else if (next == '{' && word.find('}', i) != std::string::npos) {
      const std::size_t end = word.find('}', i);
      out += Env(word.substr(i + 2, end - i - 2));
      i = end;
    } else {
      out += word[i];
    }
  }
  return out;
}

// The line's words after expansion; rest receives the text after the first two words.
std::vector<std::string> Words(const std::string& line, const std::vector<std::string>& args,
                               std::string& rest) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) {
    if (word == "$@") {
      words.insert(words.end(), args.begin() + 1, args.end());
    } else {
      words.push_back(Expand(word, args));
    }
  }
  rest.clear();
  std::size_t at = 0;
  for (int skip = 0; skip < 2 && at != std::string::npos; ++skip) {
    at = line.find_first_not_of(' ', at);
    if (at != std::string::npos) at = line.find(' ', at);
  }
  if (at != std::string::npos && at + 1 <= line.size()) rest = Expand(line.substr(at + 1), args);
  return words;
}

void Need(const std::vector<std::string>& words, std::size_t count) {
  if (words.size() < count) throw Failure("too few words in the step \"" + words[0] + "\"");
}

int Run(const std::vector<std::string>& words) {
  orvane::ProcessArguments arguments;
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (i > 2) arguments.Text(" ");
    arguments.Name(words[i]);
  }
  const fs::path program = ToPath(words[1]);
  orvane::Process process =
      orvane::Process::Start(program, orvane::PathToBytes(program.filename()), arguments,
                             fs::current_path(), orvane::ShowState::Hide);
  if (!process.Started()) throw Failure("cannot start " + words[1]);
  orvane::WaitResult waited;
  while ((waited = process.Wait(std::chrono::milliseconds(5))) == orvane::WaitResult::TimedOut) {
  }
  if (waited != orvane::WaitResult::Ended) throw Failure("cannot wait for " + words[1]);
  const auto status = process.ExitStatus();
  if (!status) throw Failure("no exit status from " + words[1]);
  return *status;
}

// The status to end with, or -1 to go on.
int Step(const std::string& line, const std::vector<std::string>& args) {
  std::string rest;
  const std::vector<std::string> words = Words(line, args, rest);
  if (words.empty() || words[0][0] == '#') return -1;
  const std::string& verb = words[0];
  if (verb == "log") {
    std::ofstream out(ToPath(Env("ORVANE_TOOL_LOG")), std::ios::binary | std::ios::app);
    for (const auto& arg : args) out << '<' << arg << '>';
    out << '\n';
    if (!out) throw Failure("cannot append to ORVANE_TOOL_LOG");
  } else if (verb == "copy") {
    Need(words, 3);
    const fs::path to = ToPath(words[2]);
    if (to.has_parent_path()) fs::create_directories(to.parent_path());
    // Not fs::copy_file: mingw's takes any two files of a drive for the same one.
    orvane::CopyFileTo(ToPath(words[1]), to);
  } else if (verb == "mkdir") {
    Need(words, 2);
    fs::create_directories(ToPath(words[1]));
  } else if (verb == "write" || verb == "append") {
    Need(words, 2);
    const bool append = verb == "append";
    std::ofstream out(ToPath(words[1]),
                      std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << rest << (append ? "\n" : "");
    if (!out) throw Failure("cannot write " + words[1]);
  } else if (verb == "remove") {
    Need(words, 2);
    fs::remove(ToPath(words[1]));
  } else if (verb == "sleep") {
    Need(words, 2);
    orvane::SleepMilliseconds(std::chrono::milliseconds(std::stol(words[1])));
  } else if (verb == "waitfor") {
    Need(words, 2);
    while (!fs::exists(ToPath(words[1]))) {
      orvane::SleepMilliseconds(std::chrono::milliseconds(10));
    }
  } else if (verb == "run") {
    Need(words, 2);
    const int status = Run(words);
    if (status != 0) return status;
  } else if (verb == "exit") {
    Need(words, 2);
    return std::stoi(words[1]);
  } else {
    throw Failure("unknown step \"" + verb + "\"");
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const std::string name = orvane::PathToBytes(ToPath(args[0]).filename());
  const fs::path script = ToPath(Env("ORVANE_TOOL_SCRIPTS")) / orvane::PathFromBytes(name);
  std::ifstream in(script, std::ios::binary);
  if (Env("ORVANE_TOOL_SCRIPTS").empty() || !in) {
    std::cerr << name << ": no steps in " << orvane::PathToBytes(script) << "\n";
    return 70;
  }
  try {
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const int status = Step(line, args);
      if (status >= 0) return status;
    }
  } catch (const std::exception& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return 70;
  }
  return 0;
}
