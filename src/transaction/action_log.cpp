/*
 * Keeps a log of actions as tab-separated text in the game's DLC folder and reads it back. An
 * entry is one line of five fields, followed by a line with an empty first field for each change.
 * RunLogged runs an action behind a RecordingHost and logs it when it is cancelled, fails or
 * halts; an action that completes gets no entry from it. Trouble with writing the log becomes a
 * warning, so the action's own outcome still reaches the caller.
 */
#include "transaction/action_log.h"

#include <ctime>

#include "base/text.h"
#include "platform/error.h"

namespace orvane {
namespace {

// UTC, or "unknown" when the clock cannot be converted. The text is not left empty, because an
// empty first field marks a change line for ReadActionLog.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  const std::tm* utc = std::gmtime(&now);
  if (utc == nullptr) return "unknown";
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc) == 0) return "unknown";
  return text;
}

// A message on the one line of its field: CR LF and lone line ends become " / ",
// the empty lines between paragraphs go.
std::string OneLine(std::string_view text) {
  // "A", a blank line and "B" become "A / B".
  std::string out;
  for (const auto& line : SplitKeepingEmpty(ReplaceAll(text, "\r\n", "\n"), '\n')) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty()) continue;
    if (!out.empty()) out += " / ";
    out += trimmed;
  }
  return out;
}

// The reader splits at tabs and line ends before it unescapes, so each field is escaped on its own
// and the separators are added raw. Members come last because their number varies.
std::string EntryText(const LogEntry& entry) {
  std::string text = EscapeField(entry.time) + "\t" + EscapeField(entry.action) + "\t" +
                     EscapeField(entry.package) + "\t" + EscapeField(entry.outcome) + "\t" +
                     EscapeField(entry.detail) + "\n";
  for (const auto& change : entry.changes) {
    text += "\t" + EscapeField(StepKindWord(change.kind)) + "\t" + EscapeField(change.path) + "\t" +
            EscapeField(change.to) + "\t" + EscapeField(change.note);
    for (const auto& member : change.members) text += "\t" + EscapeField(member);
    text += "\n";
  }
  return text;
}

// Passes everything on to the person and keeps the last problem it was told.
class RecordingHost : public Host {
 public:
  explicit RecordingHost(Host& host) : host_(host) {
    // These are plain fields that no override can forward, so they are copied once, at
    // construction.
    toolTimeLimit = host.toolTimeLimit;
    toolTimeLimitHint = host.toolTimeLimitHint;
  }
  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override {
    // Messages with other icons pass through without replacing the problem kept so far. A title
    // other than the program's own is put in front of the text.
    if (icon == Icon::Critical || icon == Icon::Warning) {
      problem_ =
          title == kAppTitle ? std::string(text) : std::string(title) + " " + std::string(text);
    }
    host_.ShowMessage(text, title, icon);
  }
  bool ConfirmWarning(std::string_view text, std::string_view title) override {
    const bool goOn = host_.ConfirmWarning(text, title);
    if (!goOn) problem_ = std::string(text) + " / declined";
    return goOn;
  }
  void PumpEvents() override { host_.PumpEvents(); }
  void Progress(std::string_view stage) override { host_.Progress(stage); }
  bool CommitBegins() override { return host_.CommitBegins(); }
  const std::string& Problem() const { return problem_; }

 private:
  Host& host_;
  std::string problem_;
};

}  // namespace

Path ActionLogPath(const GameFolder& game) { return JoinFixed(game.DlcFolder(), "orvane.log"); }

std::optional<std::string> AppendToActionLog(const GameFolder& game, LogEntry entry) {
  // A time given by the caller is kept.
  if (entry.time.empty()) entry.time = Now();
  entry.detail = OneLine(entry.detail);
  try {
    AppendToFile(ActionLogPath(game), EntryText(entry));
    return std::nullopt;
  } catch (const std::exception& e) {  // an Error, or no memory for the line
    return std::string("The action log could not be written: ") + e.what();
  }
}

std::vector<LogEntry> ReadActionLog(const GameFolder& game) {
  std::vector<LogEntry> entries;
  const Path path = ActionLogPath(game);
  if (!FileExists(path)) return entries;
  for (std::string line : SplitKeepingEmpty(ReadFile(path), '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto fields = SplitKeepingEmpty(line, '\t');
    // Unescaping must follow the split, or a tab inside a field would count as a separator.
    for (auto& field : fields) field = UnescapeField(field);
    if (fields.front().empty()) {
      // A change belongs to the entry read last, so one before the first entry is dropped. Five
      // fields are the minimum, as fields[4] is read below; any beyond that are members.
      if (entries.empty() || fields.size() < 5) continue;
      // A change of a kind this program does not write is no line of its own.
      const auto kind = StepKindOfWord(fields[1]);
      if (!kind) continue;
      StepRecord change{*kind, fields[2], fields[3], fields[4], {}};
      change.members.assign(fields.begin() + 5, fields.end());
      entries.back().changes.push_back(std::move(change));
    } else if (fields.size() == 5) {
      entries.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], {}});
    }
  }
  return entries;
}

// The action returns true when it halted. Cancelled and Error are logged and then thrown on to the
// caller.
void RunLogged(const GameFolder& game, Host& host, const ActionName& name,
               const std::function<bool(Host&)>& action) {
  RecordingHost recording(host);
  auto log = [&](std::string outcome, std::string detail) {
    if (auto warning = AppendToActionLog(
            game, {{}, name.noun, name.subject, std::move(outcome), std::move(detail), {}})) {
      // Shown through the caller's host and not the recording one, so a log warning is not kept as
      // the action's problem.
      host.ShowMessage(*warning, kAppTitle, Icon::Warning);
    }
  };
  bool halted = false;
  try {
    halted = action(recording);
  } catch (const Cancelled& e) {
    log("cancelled", e.what());
    throw;
  } catch (const Error& e) {
    log("failed", e.what());
    throw;
  }
  // The detail is the last warning, critical message or declined question the action raised, and
  // is empty if there was none.
  if (halted) log("halted", recording.Problem());
}

}  // namespace orvane
