#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli_runner.h"
#include "support/game_builder.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// The control bytes that may reach the terminal: line ends (LF, CR LF) and TAB.
std::string RawControlBytesIn(const std::string& text) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if ((c < 0x20 && !lineEnd && c != '\t') || c == 0x7f) found += std::to_string(c) + " ";
  }
  return found;
}

// Package texts, file names and archive contents that hold control bytes reach the
// terminal escaped; a name stays on its line, a description keeps its line ends and tabs.
TEST(OutsideTexts, ArePrintedWithControlBytesEscaped) {
  std::vector<Member> members = SampleMembers();
  members[1].second.insert(members[1].second.find("Char_Beta=2\r\n"), "Char_\x1b[5mBlink=3\r\n");
  GameBuilder game;
  game.WithMainArchive(members).WithPackage(
      "Loud.ini",
      "[Description]\r\nline1=Red \x1b[31mtext\x07\tend\x7f\x01\\nnext\r\n"
      "[Patch]\r\nline1=a\x1b[2J.pkg|b.pkg\r\n");
  const fs::path loud = game.Pending() / "Loud.ini";

  struct Case {
    std::vector<std::string> args;
    std::string out, err;  // expected in standard output and standard error
  };
  std::vector<Case> cases = {
      {{"info", "Loud.ini"}, "Red \\x1b[31mtext\\x07\tend\\x7f\\x01\nnext\n\npreview\tnone\n", ""},
      {{"info", "gone\x1b[2J\x07.ini"}, "", "gone\\x1b[2J\\x07.ini"},
      {{"ids", "list"}, "0000000003=Char_\\x1b[5mBlink\n", ""},
      {{"package", "check", loud.string()},
       "  line1=a\\x1b[2J.pkg|b.pkg    <patch a\\x1b[2J.pkg -> b.pkg>\n",
       ""},
      {{"package", "check", loud.string()},
       "[Description]\n  Red \\x1b[31mtext\\x07\\x09end\\x7f\\x01\\nnext\n",
       ""},
  };
#ifndef _WIN32
  // File names with control bytes: Windows allows none in a name.
  game.WithPackage("esc\x1b[2J.ini", "[Description]\r\nline1=Quiet\r\n", "JPEG")
      .WithPackage("new\nline.ini", "")
      .WithPackage("tab\there.ini", "");
  const std::string pending = game.Pending().string();
  const fs::path faulty = game.Root() / "bad\x1b]0;x\x07.ini";
  WriteBytes(faulty, "[Patch]\r\nline1=a.pkg\r\n");
  cases.insert(cases.end(),
               {{{"list"},
                 "pending\tesc\\x1b[2J.ini\npending\tLoud.ini\npending\tnew\\x0aline.ini\n"
                 "pending\ttab\\x09here.ini\n",
                 ""},
                {{"info", "esc\x1b[2J.ini"},
                 "Quiet\n\npreview\t" + pending + "/esc\\x1b[2J.ini.jpg\n",
                 ""},
                {{"package", "check", faulty.string()}, "", "\"bad\\x1b]0;x\\x07.ini\" cannot be used"}});
#endif
  for (const auto& c : cases) {
    const CliResult result = RunCliIn(game.Root(), c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_NE(result.out.find(c.out), std::string::npos) << testing::PrintToString(result);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << testing::PrintToString(result);
    EXPECT_EQ(RawControlBytesIn(result.out), "");
    EXPECT_EQ(RawControlBytesIn(result.err), "");
  }
}

// The program's own files are input too: a line end in a field of the install record,
// the log or the staging area is shown escaped and forges no line of its own, and the
// JSON of the log is valid UTF-8 whatever bytes its fields hold.
TEST(StateTexts, StayOnTheirLines) {
  GameBuilder game;
  game.WithSampleArchives()
      .WithPendingFile("x.pkg", "shipped")
      .WithPackage("P.ini", "[Files]\r\nline1=x.pkg\r\n");
  ASSERT_EQ(RunCliIn(game.Root(), {"install", "P.ini"}).status, 0);
  const fs::path record = game.Root() / "dlc" / ".orvane" / "P.ini.record";
  const std::string recorded = ReadBytes(record);
  ASSERT_NE(recorded.find("\tcreated\t\t\n"), std::string::npos) << recorded;
  WriteBytes(record, ReplaceAll(recorded, "\tcreated\t\t\n", "\tcreated\t\tQ.ini%0Aforged\n"));
  const fs::path log = game.Root() / "dlc" / "orvane.log";
  WriteBytes(log, ReadBytes(log) +
                      "2026-01-01T00:00:00Z\tremoval\tP.ini\\nforged\tdone\t\n"
                      "\tdelete\tasset/x.pkg\\nforged\t\t\n"
                      "2026-01-01T00:00:01Z\tin\xffstallation\tP\xe9.ini\tdo\x80ne\tde\xc3tail\n"
                      "\tdele\xffte\tasset/y.pkg\t\t\n"
                      "\tdelete\tasset/y\xf5.pkg\tt\xedo\tno\xc0te\tmemo\xe0ry\n");
  WriteBytes(game.Root() / "dlc" / ".orvane" / "staging" / "action",
             "removal\tQ.ini had not changed the game.\\nforged\n");

  const std::vector<std::vector<std::string>> commands = {
      {"info", "P.ini"}, {"owner", "x.pkg"}, {"log"}, {"recover"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(testing::PrintToString(args));
    const CliResult result = RunCliIn(game.Root(), args);
    EXPECT_EQ(result.status, 0) << testing::PrintToString(result);
    EXPECT_NE(result.out.find("\\x0aforged"), std::string::npos) << result.out;
    for (const auto& line : SplitKeepingEmpty(result.out, '\n')) {
      EXPECT_FALSE(line.starts_with("forged")) << result.out;
    }
    EXPECT_EQ(RawControlBytesIn(result.out), "");
  }
  const CliResult json = RunCliIn(game.Root(), {"log", "--json"});
  ASSERT_EQ(json.status, 0) << testing::PrintToString(json);
  bool found = false;
  for (const auto& entry : nlohmann::json::parse(json.out)) {
    if (entry["time"] != "2026-01-01T00:00:01Z") continue;
    found = true;
    EXPECT_EQ(entry["package"], "P\xc3\xa9.ini");
    ASSERT_EQ(entry["changes"].size(), 1u);  // a change of no kind the program writes is none
    EXPECT_EQ(entry["changes"][0]["path"], "asset/y\xc3\xb5.pkg");
  }
  EXPECT_TRUE(found) << json.out;
}

}  // namespace
}  // namespace orvane::test
