// The command line as a Linux user expects it: where the game folder comes from,
// options anywhere, usage errors, letter case, line ends, JSON, progress, the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli_runner.h"
#include "support/game_builder.h"
#include "support/temp_dir.h"
#include "base/text.h"
#include "platform/game_folder.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kPackage =
    "[Description]\r\nline1=Gamma joins\r\nline2=the roster\r\n"
    "[Files]\r\nline1=shipped.bin\r\n"
    "[ini]\r\nline1=mk9game.ini|Player.DownloadContentID|Char_Gamma|3|1\r\n";

// Game-relative names in text as the program gives them: with the system's separator,
// and where "\" is escaped (the log file, JSON) with it doubled.
std::string Native(std::string text, bool escaped = false) {
#ifdef _WIN32
  text = ReplaceAll(text, "/", escaped ? "\\\\" : "\\");
#endif
  static_cast<void>(escaped);
  return text;
}
std::string NativeEscaped(std::string text) { return Native(std::move(text), true); }

class EverydayCliTest : public ::testing::Test {
 protected:
  EverydayCliTest() {
    game.WithSampleArchives()
        .WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH)
        .WithPendingFile("shipped.bin", "shipped")
        .WithPackage("Gamma.ini", kPackage, "JPEG");
  }

  CliResult Run(const std::vector<std::string>& args) { return RunCliIn(game.Root(), args); }

  std::string Log() const { return ReadBytes(game.Root() / "dlc" / "orvane.log"); }

  GameBuilder game;
};

// --game DIR, else ORVANE_GAME, else the current folder when it is a game folder,
// else the program's folder when it is one, else an error that says how to name it.
TEST_F(EverydayCliTest, TheGameFolderComesFromTheLineTheEnvironmentOrTheFolders) {
  GameBuilder other;
  other.WithSampleArchives().WithPackage("Other.ini", "");
  GameBuilder third;
  third.WithSampleArchives().WithPackage("Third.ini", "");
  TempDir plain;  // no game folder
  // The program's folder is a game folder when the program is copied into one.
  const fs::path copied = third.Root() / CliProgram().filename();
  fs::copy_file(CliProgram(), copied);

  struct Case {
    const char* label;
    CliStart start;
    std::vector<std::string> args;
    std::string listed;  // the package the list shows; empty: an error
  };
  const std::vector<Case> cases = {
      {"--game before env and folders",
       {game.Root(), {"ORVANE_GAME=" + other.Root().string()}, copied},
       {"list", "--game", third.Root().string()},
       "Third.ini"},
      {"env before the current folder",
       {game.Root(), {"ORVANE_GAME=" + other.Root().string()}, {}},
       {"list"},
       "Other.ini"},
      {"an empty env counts as none", {game.Root(), {"ORVANE_GAME="}, {}}, {"list"}, "Gamma.ini"},
      {"the current folder before the program's",
       {other.Root(), {}, copied},
       {"list"},
       "Other.ini"},
      {"the current folder", {game.Root(), {}, {}}, {"list"}, "Gamma.ini"},
      {"the program's folder", {plain.path(), {}, copied}, {"list"}, "Third.ini"},
      {"none", {plain.path(), {}, {}}, {"list"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CliResult result = RunCliFrom(c.start, c.args);
    if (c.listed.empty()) {
      EXPECT_EQ(result.status, 2) << testing::PrintToString(result);
      EXPECT_EQ(result.out, "");
      for (const char* named : {"--game DIR", "ORVANE_GAME", "config/coalesced.ini"}) {
        EXPECT_NE(result.err.find(named), std::string::npos) << result.err;
      }
      EXPECT_NE(result.err.find(plain.path().string()), std::string::npos) << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 0) << testing::PrintToString(result);
    EXPECT_EQ(result.out, "pending\t" + c.listed + "\n");
  }

  const CliResult missing =
      RunCliFrom({game.Root(), {"ORVANE_GAME=" + (plain.path() / "gone").string()}, {}}, {"list"});
  EXPECT_EQ(missing.status, 2);  // a usage error, as for a folder that is no game folder
  EXPECT_NE(missing.err.find((plain.path() / "gone").string()), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("ORVANE_GAME"), std::string::npos) << missing.err;
}

// The program's options go before or after the command, and every help lists them.
TEST_F(EverydayCliTest, ProgramOptionsGoAnywhereAndEveryHelpShowsThem) {
  const std::string root = game.Root().string();
  const std::vector<std::vector<std::string>> lines = {
      {"--game", root, "list"},
      {"list", "--game", root},
      {"--tool-timeout", "5", "list", "--game", root},
      {"list", "--game", root, "--tool-timeout", "5"},
      {"list", "--game=" + root},
      // The folder as people also write it: with a closing separator, with "/" alone.
      {"list", "--game", (game.Root() / "").string()},
      {"list", "--game", game.Root().generic_string()},
  };
  for (const auto& args : lines) {
    const CliResult listed = RunCli(args);
    EXPECT_EQ(listed.status, 0) << testing::PrintToString(args) << testing::PrintToString(listed);
    EXPECT_EQ(listed.out, "pending\tGamma.ini\n") << testing::PrintToString(args);
  }
  const CliResult ids = RunCli({"ids", "list", "--game", root});
  EXPECT_EQ(ids.status, 0) << testing::PrintToString(ids);
  EXPECT_EQ(ids.out, "0000000001=Char_Alpha\n0000000002=Char_Beta\n");

  const std::vector<std::vector<std::string>> helps = {
      {"--help"},
      {"list", "--help"},
      {"info", "--help"},
      {"ids", "--help"},
      {"ids", "set", "--help"},
      {"archive", "pack", "--help"},
      {"log", "--help"},
      {"ini", "set-section", "--help"},
  };
  for (const auto& args : helps) {
    const CliResult help = RunCli(args);
    EXPECT_EQ(help.status, 0) << testing::PrintToString(args);
    EXPECT_NE(help.out.find("--game DIR"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--tool-timeout SECONDS"), std::string::npos) << help.out;
  }
  // "help COMMAND" is "COMMAND --help"; -V is --version.
  EXPECT_EQ(RunCli({"help", "ids", "set"}).out, RunCli({"ids", "set", "--help"}).out);
  EXPECT_EQ(RunCli({"help"}).out, RunCli({"--help"}).out);
  EXPECT_EQ(RunCli({"-V"}).out, RunCli({"--version"}).out);
  // Everyday commands come first.
  const std::string all = RunCli({"--help"}).out;
  EXPECT_LT(all.find("  install "), all.find("  archive "));
  EXPECT_LT(all.find("  uninstall "), all.find("  ini "));
}

// A line the program cannot carry out is a usage error: status 2, a message that
// names the fault, nothing printed on standard output and nothing changed.
TEST_F(EverydayCliTest, UsageErrorsEndWithStatusTwoAndChangeNothing) {
  const FolderSnapshot before = SnapshotFolder(game.Root());
  struct Case {
    std::vector<std::string> args;
    std::string named;  // in the message
  };
  const std::vector<Case> cases = {
      {{}, "A subcommand is required"},
      {{"frob"}, "Unknown command \"frob\""},
      {{"frob", "list"}, "Unknown command \"frob\""},
      {{"--tool-timeout", "5", "frob"}, "Unknown command \"frob\""},
      {{"ids", "frob"}, "Unknown command \"ids frob\""},
      {{"archive", "unpak"}, "Unknown command \"archive unpak\""},
      {{"ids", "set", "Char_Alpha"}, "Char_Alpha"},
      {{"ids", "set", "Char_Alpha=5", "Char_Beta"}, "Char_Beta"},
      {{"ids", "set", "=5"}, "=5"},
      {{"info", "Gamma.ini.jpg/x"}, "is not in a package folder"},
      {{"install", "../Gamma.ini"}, "../Gamma.ini"},
      {{"info"}, "NAME"},
      {{"install", "--json", "Gamma.ini"}, "--dry-run"},
      {{"list", "--bogus"}, "--bogus"},
      {{"--tool-timeout", "0", "list"}, "--tool-timeout: takes a whole number of seconds"},
      {{"--tool-timeout", "abc", "list"}, "from 1 to 31536000, not \"abc\""},
      {{"help", "frob"}, "No command \"frob\""},
  };
  for (const auto& c : cases) {
    const CliResult refused = Run(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(refused.status, 2) << testing::PrintToString(refused);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(c.named), std::string::npos) << refused.err;
  }
  // The unknown command's message lists the known ones.
  EXPECT_NE(Run({"frob"}).err.find("list, info, owner, install"), std::string::npos);
  EXPECT_NE(Run({"ids", "frob"}).err.find("list, set"), std::string::npos);
  EXPECT_EQ(SnapshotFolder(game.Root()), before);
}

// Package names are matched as the folders are, without regard to letter case; the
// messages name the file as it is.
TEST_F(EverydayCliTest, PackageNamesIgnoreLetterCase) {
  const CliResult info = Run({"info", "gAMMA.INI"});
  EXPECT_EQ(info.status, 0) << testing::PrintToString(info);
  EXPECT_EQ(info.out.substr(0, 12), "Gamma joins\n");

  const CliResult installed = Run({"install", "GAMMA.ini"});
  ASSERT_EQ(installed.status, 0) << testing::PrintToString(installed);
  EXPECT_EQ(installed.out, "Gamma.ini Installed!\n");
  EXPECT_EQ(Run({"list"}).out, "installed\tGamma.ini\n");

  const CliResult removed = Run({"uninstall", "gamma.INI"});
  ASSERT_EQ(removed.status, 0) << testing::PrintToString(removed);
  EXPECT_EQ(removed.out, "Gamma.ini UnInstalled!\n");
  EXPECT_EQ(Run({"list"}).out, "pending\tGamma.ini\n");
}

// Every output ends its lines with LF alone, as text on Linux does.
TEST_F(EverydayCliTest, OutputHasLfLineEnds) {
  ASSERT_EQ(Run({"install", "Gamma.ini"}).status, 0);
  const std::vector<std::vector<std::string>> lines = {
      {"list"},
      {"info", "Gamma.ini"},
      {"info", "Gamma.ini", "--json"},
      {"uninstall", "Gamma.ini", "--dry-run"},
      {"ids", "list"},
      {"log"},
      {"log", "--json"},
      {"package", "check", (game.Installed() / "Gamma.ini").string()},
  };
  for (const auto& args : lines) {
    const CliResult result = Run(args);
    EXPECT_EQ(result.status, 0) << testing::PrintToString(result);
    EXPECT_NE(result.out, "") << testing::PrintToString(args);
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << testing::PrintToString(result);
  }
}

TEST_F(EverydayCliTest, JsonForTheListsTheInformationAndThePlans) {
  game.WithPackage("Caf\xe9.ini", "[Description]\r\nline1=Latin-1 \xe9\r\n");  // not UTF-8

  const json lists = json::parse(Run({"list", "--json"}).out);
  EXPECT_EQ(lists, json::parse(R"({"pending": ["Café.ini", "Gamma.ini"], "installed": []})"));

  const json info = json::parse(Run({"info", "--json", "gamma.ini"}).out);
  EXPECT_EQ(info["name"], "Gamma.ini");
  EXPECT_EQ(info["state"], "pending");
  EXPECT_EQ(info["path"], (game.Pending() / "Gamma.ini").string());
  EXPECT_EQ(info["description"], "Gamma joins\nthe roster\n\n");
  EXPECT_EQ(info["preview"], (game.Pending() / "Gamma.ini.jpg").string());
  EXPECT_EQ(json::parse(Run({"info", "--json", "Caf\xe9.ini"}).out)["description"],
            "Latin-1 é\n\n");

  const FolderSnapshot before = SnapshotFolder(game.Root());
  const CliResult planned = Run({"install", "Gamma.ini", "--dry-run", "--json"});
  ASSERT_EQ(planned.status, 0) << testing::PrintToString(planned);
  EXPECT_EQ(SnapshotFolder(game.Root()), before);
  const json plan = json::parse(planned.out);
  EXPECT_EQ(plan["action"], "installation");
  EXPECT_EQ(plan["package"], "Gamma.ini");
  EXPECT_EQ(plan["steps"], json::parse(NativeEscaped(R"([
    {"step": "move", "path": "dlc/toinstall/shipped.bin", "to": "asset/shipped.bin",
     "note": "shipped"},
    {"step": "replace", "path": "config/coalesced.ini", "note": "1 [ini] line",
     "members": ["mk9game.ini"]},
    {"step": "create", "path": "dlc/.orvane/Gamma.ini.record", "note": "the install record"},
    {"step": "create", "path": "dlc/.orvane/records.index",
     "note": "the index of the install records"},
    {"step": "move", "path": "dlc/toinstall/Gamma.ini", "to": "dlc/installed/Gamma.ini",
     "note": "the package"},
    {"step": "move", "path": "dlc/toinstall/Gamma.ini.jpg", "to": "dlc/installed/Gamma.ini.jpg",
     "note": "its preview"},
    {"step": "create", "path": "dlc/.orvane/packages/Gamma.ini/Gamma.ini",
     "note": "the package, kept"},
    {"step": "create", "path": "dlc/.orvane/packages/Gamma.ini/Gamma.ini.jpg",
     "note": "its preview, kept"},
    {"step": "create", "path": "dlc/.orvane/packages/Gamma.ini/shipped.bin",
     "note": "kept with the package"}])")));
  // The text plan says the same.
  EXPECT_EQ(Run({"install", "Gamma.ini", "--dry-run"}).out,
            Native("move     dlc/toinstall/shipped.bin to asset/shipped.bin (shipped)\n"
            "replace  config/coalesced.ini (1 [ini] line), members: mk9game.ini\n"
            "create   dlc/.orvane/Gamma.ini.record (the install record)\n"
            "create   dlc/.orvane/records.index (the index of the install records)\n"
            "move     dlc/toinstall/Gamma.ini to dlc/installed/Gamma.ini (the package)\n"
            "move     dlc/toinstall/Gamma.ini.jpg to dlc/installed/Gamma.ini.jpg (its preview)\n"
            "create   dlc/.orvane/packages/Gamma.ini/Gamma.ini (the package, kept)\n"
            "create   dlc/.orvane/packages/Gamma.ini/Gamma.ini.jpg (its preview, kept)\n"
            "create   dlc/.orvane/packages/Gamma.ini/shipped.bin (kept with the package)\n"));

  EXPECT_FALSE(info.contains("record"));  // pending: no record to tell

  ASSERT_EQ(Run({"install", "Gamma.ini"}).status, 0);
  // Installed: the record's lines, as the text form prints them after "record<TAB>".
  const json installed = json::parse(Run({"info", "--json", "Gamma.ini"}).out);
  ASSERT_TRUE(installed["record"].is_array()) << installed.dump(2);
  std::string textRecord;
  for (const auto& line : SplitKeepingEmpty(Run({"info", "Gamma.ini"}).out, '\n')) {
    if (line.starts_with("record\t")) textRecord += line.substr(7) + "\n";
  }
  std::string jsonRecord;
  for (const auto& line : installed["record"]) jsonRecord += line.get<std::string>() + "\n";
  EXPECT_NE(jsonRecord, "");
  EXPECT_EQ(jsonRecord, textRecord);
  const json removal = json::parse(Run({"uninstall", "Gamma.ini", "--dry-run", "--json"}).out);
  EXPECT_EQ(removal["action"], "removal");
  ASSERT_EQ(removal["steps"].size(), 10u) << removal.dump(2);
  EXPECT_EQ(removal["steps"][1]["members"], json::parse(R"(["mk9game.ini"])"));
}

// The log holds each action with what it changed, file by file and member by member.
TEST_F(EverydayCliTest, TheLogRecordsAnInstallAndARemoval) {
  ASSERT_EQ(Run({"install", "Gamma.ini"}).status, 0);
  ASSERT_EQ(Run({"uninstall", "Gamma.ini"}).status, 0);

  const auto lines = [&] {
    std::vector<std::string> out;
    std::string log = Log();
    for (std::size_t at = 0; (at = log.find('\n')) != std::string::npos; log.erase(0, at + 1)) {
      out.push_back(log.substr(0, at));
    }
    EXPECT_EQ(log, "") << "the log ends with a line end";
    return out;
  }();
  std::vector<std::string> changes = {
      "\tmove\tdlc/toinstall/shipped.bin\tasset/shipped.bin\tshipped",
      "\treplace\tconfig/coalesced.ini\t\t1 [ini] line\tmk9game.ini",
      "\tcreate\tdlc/.orvane/Gamma.ini.record\t\tthe install record",
      "\tcreate\tdlc/.orvane/records.index\t\tthe index of the install records",
      "\tmove\tdlc/toinstall/Gamma.ini\tdlc/installed/Gamma.ini\tthe package",
      "\tmove\tdlc/toinstall/Gamma.ini.jpg\tdlc/installed/Gamma.ini.jpg\tits preview",
      "\tcreate\tdlc/.orvane/packages/Gamma.ini/Gamma.ini\t\tthe package, kept",
      "\tcreate\tdlc/.orvane/packages/Gamma.ini/Gamma.ini.jpg\t\tits preview, kept",
      "\tcreate\tdlc/.orvane/packages/Gamma.ini/shipped.bin\t\tkept with the package",
      "\tmove\tasset/shipped.bin\tdlc/toinstall/shipped.bin\tshipped, back to the pending folder",
      "\treplace\tconfig/coalesced.ini\t\tthe edits of the install taken out\tmk9game.ini",
      "\tdelete\tdlc/.orvane/Gamma.ini.record\t\tthe install record",
      "\treplace\tdlc/.orvane/records.index\t\tthe index of the install records",
      "\tmove\tdlc/installed/Gamma.ini\tdlc/toinstall/Gamma.ini\tthe package",
      "\tmove\tdlc/installed/Gamma.ini.jpg\tdlc/toinstall/Gamma.ini.jpg\tits preview",
      "\tdelete\tdlc/.orvane/packages/Gamma.ini/Gamma.ini\t\tkept with the package",
      "\tdelete\tdlc/.orvane/packages/Gamma.ini/Gamma.ini.jpg\t\tkept with the package",
      "\tdelete\tdlc/.orvane/packages/Gamma.ini/shipped.bin\t\tkept with the package",
      "\trmdir\tdlc/.orvane/packages/Gamma.ini\t\t",
  };
  for (auto& change : changes) change = NativeEscaped(change);
  ASSERT_EQ(lines.size(), 21u) << Log();
  // TIME ACTION PACKAGE OUTCOME DETAIL, the time in UTC.
  for (std::size_t i : {0u, 10u}) {
    EXPECT_EQ(lines[i][4], '-') << lines[i];
    EXPECT_EQ(lines[i].substr(19, 2), "Z\t") << lines[i];  // 2026-12-22T09:49:30Z
  }
  EXPECT_EQ(lines[0].substr(21), "installation\tGamma.ini\tdone\t");
  EXPECT_EQ(lines[10].substr(21), "removal\tGamma.ini\tdone\t");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 10),
            std::vector<std::string>(changes.begin(), changes.begin() + 9));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 11, lines.end()),
            std::vector<std::string>(changes.begin() + 9, changes.end()));

  const std::string shown = Run({"log"}).out;
  EXPECT_NE(shown.find(Native(
                "Z  installation of Gamma.ini: done\n"
                "  move     dlc/toinstall/shipped.bin to asset/shipped.bin (shipped)\n"
                "  replace  config/coalesced.ini (1 [ini] line), members: mk9game.ini\n")),
            std::string::npos)
      << shown;
  const json logged = json::parse(Run({"log", "--json"}).out);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1]["action"], "removal");
  EXPECT_EQ(logged[1]["outcome"], "done");
  EXPECT_EQ(logged[1]["changes"][1],
            json::parse(NativeEscaped(R"({"step": "replace", "path": "config/coalesced.ini",
                            "note": "the edits of the install taken out",
                            "members": ["mk9game.ini"]})")));
}

// A halt and a save of the IDs are logged too; a log that cannot be written costs a
// warning, never the action.
TEST_F(EverydayCliTest, HaltsAreLoggedAndAnUnwritableLogOnlyWarns) {
  game.WithPackage("Halt.ini", "[ini]\r\nline1=nosuch.ini|S|K|V|1\r\n");
  EXPECT_EQ(Run({"install", "halt.ini"}).status, 1);
  ASSERT_EQ(Run({"ids", "set", "Char_Alpha=7"}).status, 0);
  const std::string log = Log();
  EXPECT_NE(
      log.find("Z\tinstallation\tHalt.ini\thalted\tIni Structure Error! This ini file is "
               "trying to write to a file that doesn't exist! / Installation Halted! / "
               "[ini] line1 names the member \"nosuch.ini\", which " +
               EscapeField(ShownName("\\config\\coalesced.ini")) + " does not hold.\n"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find(NativeEscaped("Z\tsaving of the character IDs\t\tdone\t\n"
                                   "\treplace\tconfig/coalesced.ini\t\tthe character table\t"
                                   "mk9game.ini\n")),
            std::string::npos)
      << log;
  EXPECT_NE(Run({"log"}).out.find("installation of Halt.ini: halted (Ini Structure Error! This"),
            std::string::npos);

  // A folder where the log would be: appending fails, also for root.
  fs::remove(game.Root() / "dlc" / "orvane.log");
  fs::create_directory(game.Root() / "dlc" / "orvane.log");
  const CliResult installed = Run({"install", "Gamma.ini"});
  EXPECT_EQ(installed.status, 0) << testing::PrintToString(installed);
  EXPECT_EQ(installed.out, "Gamma.ini Installed!\n");
  EXPECT_NE(installed.err.find("The action log could not be written"), std::string::npos)
      << installed.err;
  EXPECT_EQ(Run({"list"}).out, "pending\tHalt.ini\ninstalled\tGamma.ini\n");
}

// Progress is for a person at a terminal; a script that keeps standard error gets
// the messages alone.
TEST_F(EverydayCliTest, ProgressGoesToATerminalOnly) {
  const CliResult redirected = Run({"install", "Gamma.ini", "--dry-run"});
  EXPECT_EQ(redirected.err, "");
  // Windows: a console cannot be given to the program with what it writes kept.
  if (!CanRunOnATerminal()) GTEST_SKIP() << "no terminal for the program here (script(1), POSIX)";
  const CliResult shown = RunCliFrom({game.Root(), {}, {}, true}, {"install", "Gamma.ini"});
  EXPECT_EQ(shown.status, 0) << testing::PrintToString(shown);
  EXPECT_NE(shown.out.find("Checking the package"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Gamma.ini Installed!"), std::string::npos) << shown.out;
}

// A package's 8-bit text (the game's code page) reaches a UTF-8 terminal as UTF-8, read
// as Latin-1 as the JSON output reads it; a file gets the bytes as they are.
TEST_F(EverydayCliTest, TextIsConvertedForAUtf8Terminal) {
  game.WithPackage("Cafe.ini", "[Description]\r\nline1=Caf\xe9\r\n");
  EXPECT_EQ(Run({"info", "Cafe.ini"}).out.substr(0, 5), "Caf\xe9\n");
  if (!CanRunOnATerminal()) GTEST_SKIP() << "no terminal for the program here (script(1), POSIX)";
  const CliResult utf8 =
      RunCliFrom({game.Root(), {"LC_ALL=C.UTF-8"}, {}, true}, {"info", "Cafe.ini"});
  EXPECT_EQ(utf8.status, 0) << testing::PrintToString(utf8);
  EXPECT_NE(utf8.out.find("Caf\xc3\xa9"), std::string::npos) << utf8.out;
  const CliResult plain = RunCliFrom({game.Root(), {"LC_ALL=C"}, {}, true}, {"info", "Cafe.ini"});
  EXPECT_NE(plain.out.find("Caf\xe9"), std::string::npos) << plain.out;
}

}  // namespace
}  // namespace orvane::test
