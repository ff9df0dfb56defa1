/*
 * Runs the command-line tool on small INI files in a temporary folder and compares exact bytes,
 * printed output and exit status; within a test each command works on the file the earlier ones
 * left, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

using namespace std::string_literals;

TEST(IniCommands, ReadAndWriteBytesAsTheToolDoes) {
  TempDir dir;
  const std::string file = (dir.path() / "Member.ini").string();
  // The s suffix keeps the two closing NULs, which a plain literal would lose.
  WriteBytes(file, ";c\n[Main]\nName = \"Old\"\n\0\0"s);

  EXPECT_EQ(RunCli({"ini", "set", file, "main", "NAME", "-1"}).status, 0);
  EXPECT_EQ(RunCli({"ini", "set", file, "Main", "Extra", "--", "-a b "}).status, 0);
  EXPECT_EQ(RunCli({"ini", "set-section", file, "List", "x = 1", "[Made,Here]", "y=2"}).status, 0);
  // Lines left alone keep their bare LF, written ones end in CRLF, and the closing NULs are gone.
  EXPECT_EQ(ReadBytes(file),
            ";c\n[Main]\nName=-1\r\nExtra=-a b \r\n\r\n[List]\r\nx = 1\r\n[Made,Here]\r\ny=2\r\n");

  // The file holds "-a b " with its closing blank; get prints it without.
  EXPECT_EQ(RunCli({"ini", "get", file, "MAIN", "extra"}).out, "-a b\n");
  EXPECT_EQ(RunCli({"ini", "get", file, "Main", "none", "--zero"}).out, "0\n");
  // The bracketed argument was written as a header, so List ends after x = 1.
  EXPECT_EQ(RunCli({"ini", "section", file, "list"}).out, "x = 1\n");
  EXPECT_EQ(RunCli({"ini", "section", file, "Made,Here"}).out, "y=2\n");
  EXPECT_EQ(RunCli({"ini", "section", file, "none"}).out, "");

  // Words with quotation marks, blanks and a closing backslash reach the program whole
  // (on Windows its command line is split again).
  for (const std::string value : {"a \"b\" c\\", "\"", "x\\\"y", "C:\\dir with blank\\"}) {
    EXPECT_EQ(RunCli({"ini", "set", file, "Words", "k", "--", value}).status, 0) << value;
    EXPECT_EQ(RunCli({"ini", "get", file, "Words", "k"}).out, value + "\n");
  }
}

TEST(IniCommands, NormalizeAndFailures) {
  TempDir dir;
  const std::string file = (dir.path() / "Package.ini").string();
  // A lone CR and the text %CR% each come out as CRLF.
  WriteBytes(file, "[A]\nk=1\rj=2%CR%");
  EXPECT_EQ(RunCli({"normalize", file}).status, 0);
  EXPECT_EQ(ReadBytes(file), "[A]\r\nk=1\r\nj=2\r\n");

  const CliResult failed =
      RunCli({"ini", "set", (dir.path() / "no" / "x.ini").string(), "S", "k", "v"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("x.ini"), std::string::npos) << failed.err;
  EXPECT_EQ(RunCli({"normalize", (dir.path() / "gone.ini").string()}).status, 1);
  // Leaving out the key is a usage error, status 2, unlike the file failures above, which give 1.
  EXPECT_EQ(RunCli({"ini", "get", file, "A"}).status, 2);
}

}  // namespace
}  // namespace orvane::test
