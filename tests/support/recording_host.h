#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"

// The hosts of the tests: they record what the program says to the person and answer
// its questions from a script. One recorder serves every Host: the engines' tests use
// it over Host itself, the window tests over a toolkit (the fake one, or the real Qt or
// Win32 one, whose other calls stay real).
namespace orvane::test {

// A message shown, or a question asked.
struct Said {
  std::string text;
  std::string title;
  Icon icon;
};

// An input box shown.
struct Asked {
  std::string prompt, title, preset;
};

// Records the messages of Base (a Host); onMessage runs after each is recorded.
template <class Base>
class MessageRecorder : public Base {
 public:
  using Base::Base;

  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override {
    said.push_back({std::string(text), std::string(title), icon});
    if (onMessage) onMessage();
  }

  std::vector<Said> said;
  std::function<void()> onMessage;
};

// Records what an engine said to the person, the stages it reported and how often
// it let window events through.
class RecordingHost : public MessageRecorder<Host> {
 public:
  void Progress(std::string_view stage) override { stages.emplace_back(stage); }
  void PumpEvents() override { ++pumps; }

  std::vector<std::string> stages;
  int pumps = 0;
};

// Over a toolkit (Base): its messages recorded, and its input box, Yes/No questions
// and file dialogs answered from the queues, as a person would.
template <class Base>
class ScriptedToolkit : public MessageRecorder<Base> {
 public:
  using MessageRecorder<Base>::MessageRecorder;
  using Path = std::filesystem::path;

  // The next of answers; "" (cancelled) when none is left.
  std::string AskText(std::string_view prompt, std::string_view title,
                      std::string_view preset) override {
    asked.push_back({std::string(prompt), std::string(title), std::string(preset)});
    if (answers.empty()) return {};
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // The next of yesNo, then `yes`; onQuestion sees each question before it is answered.
  bool AskYesNo(std::string_view text, std::string_view title) override {
    questions.push_back({std::string(text), std::string(title), Icon::None});
    if (onQuestion) onQuestion(std::string(text));
    if (yesNo.empty()) return yes;
    const bool answer = yesNo.front();
    yesNo.pop_front();
    return answer;
  }

  // The next of folders, or files; cancelled when none is left.
  std::optional<Path> ChooseFolder(std::string_view title, const Path& start) override {
    return Choose(title, start, folders);
  }
  std::optional<Path> ChoosePackageFile(std::string_view title, const Path& start) override {
    return Choose(title, start, files);
  }

  std::vector<Asked> asked;
  std::deque<std::string> answers;
  std::vector<Said> questions;  // the Yes/No questions
  std::deque<bool> yesNo;
  bool yes = false;
  std::function<void(const std::string&)> onQuestion;
  // The file dialogs opened, with where they opened.
  struct Chooser {
    std::string title;
    Path start;
  };
  std::vector<Chooser> chooserOpened;
  std::deque<Path> folders;
  std::deque<Path> files;

 private:
  std::optional<Path> Choose(std::string_view title, const Path& start, std::deque<Path>& queue) {
    chooserOpened.push_back({std::string(title), start});
    if (queue.empty()) return std::nullopt;
    Path answer = queue.front();
    queue.pop_front();
    return answer;
  }
};

}  // namespace orvane::test
