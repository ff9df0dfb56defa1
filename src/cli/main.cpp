#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/error.h"
#include "version.h"

namespace orvane::cli {
namespace {

std::vector<Registrar>& Registrars() {
  static std::vector<Registrar> all;
  return all;
}

// A message as one text for the terminal: CR LF line ends as LF.
std::string ForTerminal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return Printable(out, Shown::Text);
}

}  // namespace

RegisterCommands::RegisterCommands(Registrar registrar) { Registrars().push_back(registrar); }

std::string Printable(std::string_view bytes, Shown shown) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n');
    if ((c >= 0x20 && c != 0x7f) || (shown == Shown::Text && (lineEnd || c == '\t'))) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
    }
  }
  return out;
}

void CliHost::ShowMessage(std::string_view text, std::string_view title, Icon icon) {
  const bool problem = icon == Icon::Critical || icon == Icon::Warning;
  std::ostream& out = problem ? std::cerr : std::cout;
  if (problem && title != kAppTitle) out << ForTerminal(title) << ": ";
  out << ForTerminal(text) << std::endl;
  if (problem) failed_ = true;
}

void CliHost::Progress(std::string_view stage) { std::cerr << ForTerminal(stage) << std::endl; }

GameFolder Context::Game() const {
  const Path root = gameDir.empty() ? ExecutableFolder() : PathFromBytes(gameDir);
  if (!FolderExists(root)) throw Error::OnPath("No game folder at", root, "no such folder");
  return GameFolder(root);
}

void WriteOut(std::string_view text) {
  const std::string shown = Printable(text, Shown::Text);
  std::cout.write(shown.data(), static_cast<std::streamsize>(shown.size()));
}

}  // namespace orvane::cli

int main(int argc, char** argv) {
  using namespace orvane;
  UseBinaryStandardStreams();
  CLI::App app{"Installs and removes downloadable-content packages in a game folder.",
               "orvane-dlc"};
  app.set_version_flag("--version", std::string("orvane-dlc ") + VersionText());
  app.require_subcommand(1);
  cli::Context context;
  app.add_option("--game", context.gameDir,
                 "The game's data folder (default: the folder of this program)");
  app.add_option_function<long long>(
         "--tool-timeout",
         [&context](long long seconds) {
           context.host.toolTimeLimit = std::chrono::seconds(seconds);
         },
         "Stop an outside tool (decompress.exe, bspatch.exe) that runs longer, and the "
         "action with it (default: " +
             std::to_string(kDefaultToolTimeLimit.count()) + ")")
      ->type_name("SECONDS")
      ->check(CLI::PositiveNumber);
  for (auto registrar : cli::Registrars()) registrar(app, context);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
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
  return context.exitCode;
}
