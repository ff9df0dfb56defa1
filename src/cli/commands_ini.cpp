/*
 * Reads and writes single values and whole sections of ini files, and rewrites the line endings of
 * a text file. The callbacks take their arguments from one static struct, convert FILE to a path
 * and leave the work to the profile functions. What they add is the translation between lines on
 * the command line or terminal and the NUL-separated text that the section functions use.
 */
#include <string>

#include "cli/cli.h"
#include "profile/line_endings.h"
#include "profile/profile.h"

namespace orvane::cli {

void RegisterIniCommands(CLI::App& app, Context& context) {
  // Shared by all the subcommands here, normalize included. Static, because the parser fills it
  // after this function has returned.
  struct Args {
    std::string file, section, key, value;
    bool zero = false;
  };
  static Args args;

  CLI::App* ini = app.add_subcommand(
      "ini", "Read and write ini files exactly as the tool does (FILE is used as given)");
  ini->require_subcommand(1);

  CLI::App* get = ini->add_subcommand("get", "Print the value of KEY in SECTION");
  get->add_option("FILE", args.file, "The ini file")->required();
  get->add_option("SECTION", args.section, "Section name")->required();
  get->add_option("KEY", args.key, "Key name")->required();
  get->add_flag("--zero", args.zero, "Print 0 when the value is missing or empty");
  get->callback([&context] {
    // The line end is added to whatever was read, so an empty value prints as an empty line.
    WriteOut(ReadIniString(PathFromBytes(args.file), args.section, args.key, args.zero) + "\n");
    context.FinishAction();
  });

  CLI::App* section = ini->add_subcommand("section", "Print the entries of SECTION, one a line");
  section->add_option("FILE", args.file, "The ini file")->required();
  section->add_option("SECTION", args.section, "Section name")->required();
  section->callback([&context] {
    std::string text = ReadIniSection(PathFromBytes(args.file), args.section);
    // The entries arrive separated by NUL characters. "a=1", NUL, "b=2" prints as two lines, the
    // pushed line end closing the last one. An empty section prints nothing, not a blank line.
    if (!text.empty()) {
      for (char& c : text) {
        if (c == '\0') c = '\n';
      }
      text.push_back('\n');
    }
    WriteOut(text);
    context.FinishAction();
  });

  CLI::App* set = ini->add_subcommand("set", "Set KEY in SECTION to VALUE");
  set->add_option("FILE", args.file, "The ini file (created when missing)")->required();
  set->add_option("SECTION", args.section, "Section name")->required();
  set->add_option("KEY", args.key, "Key name")->required();
  set->add_option("VALUE", args.value, "Value, written exactly as given")->required();
  set->callback([&context] {
    WriteIniString(PathFromBytes(args.file), args.section, args.key, args.value);
    context.FinishAction();
  });

  CLI::App* setSection = ini->add_subcommand(
      "set-section", "Replace the entries of SECTION by the LINEs, each written unchanged");
  setSection->add_option("FILE", args.file, "The ini file (created when missing)")->required();
  setSection->add_option("SECTION", args.section, "Section name")->required();
  // The lines are taken raw: an option would read "[Name]" as a list and drop its brackets.
  setSection->prefix_command();
  setSection->footer("LINE ...: the lines of the section (none empties it)");
  // The pointer is captured by value because the local variable is gone when the callback runs.
  // The subcommand itself belongs to the app and is still there.
  setSection->callback([&context, setSection] {
    std::string text;
    // A flag decides on the separator, not text.empty(), so that an empty first line keeps its
    // place: "" and "a=1" give NUL followed by "a=1".
    bool first = true;
    // These are the words the parser left over after FILE and SECTION. With none, text stays empty
    // and the section is written without entries.
    for (const std::string& line : setSection->remaining()) {
      if (!first) text.push_back('\0');
      text += line;
      first = false;
    }
    WriteIniSection(PathFromBytes(args.file), args.section, text);
    context.FinishAction();
  });

  // Registered on the app itself, so it is called as "normalize FILE" without "ini" in front.
  CLI::App* normalize =
      app.add_subcommand("normalize", "Rewrite FILE with CRLF line endings, as before an install");
  normalize->add_option("FILE", args.file, "The text file")->required();
  normalize->callback([&context] {
    NormalizeLineEndings(PathFromBytes(args.file));
    context.FinishAction();
  });
}

}  // namespace orvane::cli
