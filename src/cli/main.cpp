/*
 * Runs the program: it builds the command tree, looks over the raw words for an unknown command,
 * and then parses, which runs the chosen command's callback. The callbacks share one Context,
 * whose host shows messages, reports progress and turns an interrupt into Cancelled until a commit
 * has begun. Failures travel as exceptions to main, which prints them and picks the exit status: 2
 * for wrong usage, 1 for other errors, the interrupt's own status for a cancelled action. The
 * output helpers here make text fit for a terminal or for JSON.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"
#include "package/package_lists.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "base/version.h"

namespace orvane::cli {
namespace {

// Everyday commands first, then the developers' ones.
constexpr void (*kCommands[])(CLI::App&, Context&) = {
    RegisterInstallCommands, RegisterUninstallCommands, RegisterOriginalsCommands,
    RegisterAddCommands,     RegisterLogCommands,       RegisterIdsCommands,
    RegisterPackageCommands, RegisterIniCommands,       RegisterArchiveCommands,
};

// A message as one text for the terminal: CR LF line ends as LF.
std::string ForTerminal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR without an LF after it stays and is left to Printable.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  const std::string shown = Printable(out, Shown::Text);
  return StreamIsUtf8Terminal(2) ? JsonText(shown) : shown;
}

// Every command below app, for the rules that hold on all of them.
void ForEachCommand(CLI::App& app, const std::function<void(CLI::App&)>& apply) {
  // CLI11 lists only the commands already parsed unless a filter is given; this one lets all
  // through.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    apply(*sub);
    ForEachCommand(*sub, apply);
  }
}

// The program's own options, as every command's help lists them.
std::string GlobalOptionsText(CLI::App& app) {
  std::string text = "Options of every command (anywhere on the line):\n";
  for (const CLI::Option* option : app.get_options()) {
    std::string name = option->get_name(false, true);
    if (name.find("--help") != std::string::npos) continue;  // every help has its own
    if (!option->get_type_name().empty() && option->get_type_size() != 0) {
      // CLI11 adds a validator's description after a colon, so "TEXT:NAME" is cut to "TEXT".
      const std::string type = option->get_type_name();
      name += " " + type.substr(0, type.find(':'));
    }
    if (name.size() < 28) name.resize(28, ' ');
    text += "  " + name + " " + option->get_description() + "\n";
  }
  return text;
}

std::string CommandNames(CLI::App& app) {
  std::string names;
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    names += (names.empty() ? "" : ", ") + sub->get_name();
  }
  return names;
}

// The first word that names no command where the line must name one ("frob" in
// "orvane-dlc frob", "ids frob" in "orvane-dlc ids frob"), with what would be known.
std::optional<std::string> UnknownCommand(CLI::App& app, int argc, char** argv) {
  // Follows the words as the parser would, one level down for each command named, and answers
  // nullopt wherever the words need no longer be command names.
  CLI::App* current = &app;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return std::nullopt;
    if (arg.size() > 1 && arg[0] == '-') {
      if (arg.find('=') != std::string::npos) continue;
      // Options fall through to the parent commands, so the search climbs the same way. An option
      // that none of them knows is skipped and left for the parser to report.
      for (CLI::App* owner = current; owner != nullptr; owner = owner->get_parent()) {
        const CLI::Option* option = owner->get_option_no_throw(arg);
        if (option == nullptr) continue;
        // Without this, DIR in "--game DIR ids" would be taken for an unknown command.
        if (option->get_type_size() != 0) ++i;  // its value
        break;
      }
      continue;
    }
    const auto subs = current->get_subcommands([](CLI::App*) { return true; });
    if (subs.empty()) return std::nullopt;  // the words of a command
    CLI::App* next = nullptr;
    for (CLI::App* sub : subs) {
      if (sub->check_name(arg)) next = sub;
    }
    if (next == nullptr) {
      // A command that can run without a subcommand may take this word as an argument.
      if (current->get_require_subcommand_min() == 0) return std::nullopt;
      const std::string word = path + arg;
      return "Unknown command \"" + Printable(word, Shown::Line) + "\". The " + path +
             "commands are: " + CommandNames(*current) + ".";
    }
    path += arg + " ";
    current = next;
  }
  return std::nullopt;
}

bool IsGameFolder(const Path& root) {
  return FolderExists(root) && FileExists(GameFolder(root).MainArchive());
}

}  // namespace


std::string Printable(std::string_view bytes, Shown shown) {
  return ShownBytes(bytes, shown == Shown::Text);
}

void CliHost::ShowMessage(std::string_view text, std::string_view title, Icon icon) {
  // Only problems go to standard error and mark the run as failed. A title other than the
  // program's own is printed only for them.
  const bool problem = icon == Icon::Critical || icon == Icon::Warning;
  std::ostream& out = problem ? std::cerr : std::cout;
  if (problem && title != kAppTitle) out << ForTerminal(title) << ": ";
  out << ForTerminal(text) << std::endl;
  if (problem) failed_ = true;
}

// Stage lines are for a person watching; a redirected standard error gets none.
CliHost::CliHost() : progress_(StandardErrorIsTerminal()) {}

void CliHost::Progress(std::string_view stage) {
  // A cancelled action stops here at its next stage, even when nothing is printed.
  ThrowWhenCancelled();
  if (progress_) std::cerr << ForTerminal(stage) << std::endl;
}

void CliHost::PumpEvents() { ThrowWhenCancelled(); }

bool CliHost::CommitBegins() {
  // An interrupt counts only before the first commit. Once commitBegun_ is set, neither this nor
  // ThrowWhenCancelled stops the action, so an interrupt cannot break off the writing through
  // them.
  if (Interrupted() && !commitBegun_) return false;
  commitBegun_ = true;
  return true;
}

void CliHost::CatchInterrupts() {
  if (!interrupts_) interrupts_.emplace();
}

int CliHost::InterruptStatus() const {
  // 130 is the usual status after Ctrl+C (128 plus signal 2), used when no other was noted.
  const int status = interrupts_ ? interrupts_->ExitStatus() : 0;
  return status != 0 ? status : 130;
}

void CliHost::ThrowWhenCancelled() const {
  if (Interrupted() && !commitBegun_) throw Cancelled();
}

GameFolder Context::Game() const {
  // A game folder without dlc\ yet (a first start) gets its package folders, as the
  // window makes them.
  auto ready = [](const Path& root) {
    GameFolder game(root);
    MakePackageFolders(game);
    return game;
  };
  auto named = [&ready](const Path& root, std::string_view by) {
    if (!FolderExists(root)) {
      throw UsageError("No game folder at \"" + PathToBytes(root) + "\": no such folder (named by " +
                       std::string(by) + ").");
    }
    if (!IsGameFolder(root)) {
      throw UsageError("\"" + PathToBytes(root) + "\" (named by " + std::string(by) +
                       ") is no game folder: it holds no config/coalesced.ini.");
    }
    return ready(root);
  };
  // The first source that is set decides: --game, then the variable, then the current folder, then
  // the program's own. A named folder that will not do is an error and is not passed over, so a
  // mistyped name never falls back to the next source.
  if (!gameDir.empty()) return named(PathFromBytes(gameDir), "--game");
  if (const char* variable = std::getenv(kGameVariable); variable && *variable) {
    return named(PathFromBytes(variable), kGameVariable);
  }
  // An unreadable current folder is no error yet, as the program's own folder may still serve.
  std::error_code ec;
  const Path current = std::filesystem::current_path(ec);
  if (!ec && IsGameFolder(current)) return ready(current);
  const Path own = ExecutableFolder();
  if (IsGameFolder(own)) return ready(own);
  throw UsageError("No game folder: neither the current folder (" +
                   (ec ? std::string("unknown") : PathToBytes(current)) +
                   ") nor the folder of this program (" + PathToBytes(own) +
                   ") holds config/coalesced.ini. Name the game folder with --game DIR or in "
                   "the environment variable " +
                   std::string(kGameVariable) + ".");
}

std::string WithLfLineEnds(std::string_view text) { return ReplaceAll(text, "\r\n", "\n"); }

CLI::Validator PackageName() {
  return CLI::Validator(
      [](std::string& name) -> std::string {
        if (!name.empty() && name.find('\0') == std::string::npos) return {};
        return "a package is named by NAME, NAME.ini or a path into dlc/toinstall or "
               "dlc/installed";
      },
      "NAME");
}

// Returns valid UTF-8 unchanged and otherwise reads the whole text as Latin-1. One bad byte
// therefore decides for all: in such a text a proper two-byte character becomes two characters.
std::string JsonText(std::string_view bytes) {
  std::size_t i = 0;
  bool valid = true;
  while (valid && i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The lead byte's top bits give the length of the character; a stray continuation byte gives 0
    // and ends the check.
    const std::size_t length = c < 0x80           ? 1
                               : (c >> 5) == 0x6  ? 2
                               : (c >> 4) == 0xe  ? 3
                               : (c >> 3) == 0x1e ? 4
                                                  : 0;
    // The end is checked here, before the loop reads the following bytes. 0xc0 and 0xc1 could only
    // begin overlong forms, and bytes above 0xf4 lie past U+10FFFF.
    valid = length != 0 && i + length <= bytes.size() && !(c == 0xc0 || c == 0xc1 || c > 0xf4);
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 0x2;
    }
    if (valid && length == 3) {
      const auto next = static_cast<unsigned char>(bytes[i + 1]);
      valid = !(c == 0xe0 && next < 0xa0) && !(c == 0xed && next >= 0xa0);  // overlong, surrogate
    }
    if (valid && length == 4) {
      const auto next = static_cast<unsigned char>(bytes[i + 1]);
      // Below 0x90 after 0xf0 is overlong; from 0x90 after 0xf4 is past U+10FFFF.
      valid = !(c == 0xf0 && next < 0x90) && !(c == 0xf4 && next >= 0x90);
    }
    i += length;
  }
  if (valid) return std::string(bytes);
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      // 0xe9 becomes 0xc3 0xa9: 0xe9 >> 6 is 3, and its low six bits are 0x29.
      out.push_back(static_cast<char>(0xc0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
  return out;
}

void WriteJson(const Json& value) {
  const std::string text = value.dump(2) + "\n";
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteOut(std::string_view text) {
  // 8-bit text that is not UTF-8 (the game's code page) is read as Latin-1 for a UTF-8
  // terminal, as the JSON output reads it; files and pipes get the bytes as they are.
  std::string shown = Printable(text, Shown::Text);
  if (StreamIsUtf8Terminal(1)) shown = JsonText(shown);
  std::cout.write(shown.data(), static_cast<std::streamsize>(shown.size()));
}

}  // namespace orvane::cli

int main(int argc, char** argv) {
  using namespace orvane;
  UseBinaryStandardStreams();
  // Run elevated, the program must not follow a junction another user planted.
  EnforceRedirectionTrust();
  CLI::App app{"Installs and removes downloadable-content packages in a game folder.",
               "orvane-dlc"};
  app.set_version_flag("-V,--version", std::string("orvane-dlc ") + VersionText());
  app.require_subcommand(1);
  // The program's options are taken after the command as well: the commands pass
  // what they do not know to it.
  app.fallthrough();
  // The options store into this object and the callbacks hold references to it, so it must live
  // until parsing is over.
  cli::Context context;
  app.add_option("--game", context.gameDir,
                 "The game's data folder (default: the folder " + std::string(cli::kGameVariable) +
                     " names, else the current folder when it is one, else the folder of this "
                     "program)")
      ->type_name("DIR");
  app.add_option_function<long long>(
         "--tool-timeout",
         [&context](long long seconds) {
           context.host.toolTimeLimit = std::chrono::seconds(seconds);
         },
         "Stop an outside tool (decompress.exe, bspatch.exe) that runs longer, and the "
         "action with it (default: " +
             std::to_string(kDefaultToolTimeLimit.count()) + ")")
      ->type_name("SECONDS")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // The bound, 365 * 24 * 3600 = 31536000, is repeated in the message below; change both
            // together.
            const auto seconds = ParseDigits(text, 365LL * 24 * 3600);
            if (seconds && *seconds > 0) return {};
            return "takes a whole number of seconds from 1 to 31536000, not \"" +
                   cli::Printable(text, cli::Shown::Line) + "\"";
          },
          ""));
  // All commands, help included, must be added before ForEachCommand runs below, or they would
  // lack its settings and footer.
  for (auto add : cli::kCommands) add(app, context);
  // "help" and "help COMMAND ..." print the help of the program or of that command.
  std::vector<std::string> helpFor;
  CLI::App* help = app.add_subcommand("help", "Print the help of the program or of a command");
  help->add_option("COMMAND", helpFor, "A command, and a command of it (\"ids set\")");
  help->callback([&app, &helpFor] {
    CLI::App* command = &app;
    std::string prefix;  // the words before the command, as its usage line shows them
    // For "help ids set" the walk goes from the program to ids to set, and prefix ends as
    // "orvane-dlc ids".
    for (const auto& word : helpFor) {
      CLI::App* sub = nullptr;
      for (CLI::App* s : command->get_subcommands([](CLI::App*) { return true; })) {
        if (s->check_name(word)) sub = s;
      }
      if (sub == nullptr) throw cli::UsageError("No command \"" + word + "\" to help with.");
      prefix += (prefix.empty() ? "" : " ") + command->get_name();
      command = sub;
    }
    // Help() of the program itself would give the help of "help", the command now running.
    cli::WriteOut(command == &app
                      ? app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal)
                      : command->help(prefix));
  });
  // Taken after the program's options are added, since an option added later would be missing from
  // it.
  const std::string globalOptions = cli::GlobalOptionsText(app);
  cli::ForEachCommand(app, [&globalOptions](CLI::App& command) {
    // A command that takes the rest of the line raw keeps it.
    command.fallthrough(!command.get_prefix_command());
    const std::string own = command.get_footer();
    command.footer(own.empty() ? globalOptions : own + "\n\n" + globalOptions);
  });
  if (const auto unknown = cli::UnknownCommand(app, argc, argv)) {
    std::cerr << *unknown << "\nRun with --help for more information." << std::endl;
    return 2;
  }
  try {
    // The callbacks run inside parse, so a command's own failures arrive at these handlers too.
    // std::exception comes last because handlers are tried in order.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also reports help and version by an exception, with exit code 0; its other codes
    // become 2.
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  } catch (const Cancelled& e) {
    std::cout.flush();
    std::cerr << cli::ForTerminal(e.what()) << std::endl;
    return context.host.InterruptStatus();
  } catch (const cli::UsageError& e) {
    std::cout.flush();
    std::cerr << cli::ForTerminal(e.what()) << "\nRun with --help for more information."
              << std::endl;
    return 2;
  } catch (const Error& e) {
    std::cout.flush();
    std::cerr << cli::ForTerminal(e.what()) << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "Unexpected failure: " << cli::ForTerminal(e.what()) << std::endl;
    return 1;
  }
  std::cout.flush();
  // The work is complete, so the command's own exit code stands.
  if (context.host.InterruptedDuringCommit()) {
    std::cerr << "Interrupted while the changes were being written: the action was completed "
                 "first."
              << std::endl;
  }
  return context.exitCode;
}
