/*
 * Runs AssignContentIds on an ini file in a temporary folder and compares the whole file byte for
 * byte, so a disturbed neighbour line fails a test just like a wrong ID. The tests write the file
 * with Put, pass the names as one field list through Assign and read the result back with Bytes.
 * The expectations fix the numbering: a new name gets the section's highest value plus 1000 or, if
 * it holds an underscore, plus 1, and one more when that sum ends in 1.
 */
#include "install/content_ids.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "package/package.h"
#include "platform/error.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::Crlf;

class ContentIds : public ::testing::Test {
 protected:
  Path Mk9() const { return dir_.path() / "mk9game.ini"; }
  void Put(const std::string& text) { test::WriteBytes(Mk9(), text); }
  std::string Bytes() const { return test::ReadBytes(Mk9()); }
  // The list is cut at the bars, and an empty list still yields one empty name, which the case
  // ending in "=1007" relies on.
  void Assign(std::string_view addId) { AssignContentIds(Mk9(), SplitFields(addId)); }

  test::TempDir dir_;
};

constexpr std::string_view kHeader = "[Player.DownloadContentID]";

TEST_F(ContentIds, NewIds) {
  struct Case {
    const char* name;
    std::vector<std::string_view> before;  // lines of the section
    std::string addId;
    std::vector<std::string_view> after;
  };
  // Names are numbered in turn, and a new ID raises the maximum for the next name: from an empty
  // section A gets 1000, A_B passes over 1001 to 1002, A_C gets 1003 and B gets 2003.
  const Case cases[] = {
      {"worked sequence from an empty section",
       {},
       "A|A_B|A_C|B",
       {"A=1000", "A_B=1002", "A_C=1003", "B=2003"}},
      {"plain name after X and X_1", {"X=2000", "X_1=2002"}, "Y", {"X=2000", "X_1=2002", "Y=3002"}},
      {"name with _ after X and X_1",
       {"X=2000", "X_1=2002"},
       "Y_2",
       {"X=2000", "X_1=2002", "Y_2=2003"}},
      {"1000: a final 1 is skipped", {"a=1000"}, "b_1", {"a=1000", "b_1=1002"}},
      {"1009", {"a=1009"}, "b_1", {"a=1009", "b_1=1010"}},
      {"1020", {"a=1020"}, "b_1", {"a=1020", "b_1=1022"}},
      {"skipped once only: 10 gives 12, not 13", {"a=10"}, "b_1", {"a=10", "b_1=12"}},
      {"highest, not last", {"a=5000", "b=3000"}, "c", {"a=5000", "b=3000", "c=6000"}},
      {"negative maximum counts as 0", {"a=-5"}, "b|c_1", {"a=-5", "b=1000", "c_1=1002"}},
      {"empty section, first with _ gets 2", {}, "c_1", {"c_1=2"}},
      {"empty name steps by 1000", {"a=7"}, "", {"a=7", "=1007"}},
      {"a positive ID stays, others still get one", {"A=1234"}, "a|B", {"A=1234", "B=2234"}},
      {"present with 0 stays", {"A=0"}, "A", {"A=0"}},
      {"present with an empty value stays", {"A="}, "A", {"A="}},
      {"names match without regard to case", {"ABC=0"}, "abc", {"ABC=0"}},
      {"a name given twice gets one ID", {}, "N|n", {"N=1000"}},
      {"halves to the even one in the scan", {"a=1500.5"}, "b", {"a=1500.5", "b=2500"}},
      {"halves to the even one, rounding up", {"a=1501.5"}, "b", {"a=1501.5", "b=2502"}},
      {"value cut at a second =", {"a=3000=9000"}, "b", {"a=3000=9000", "b=4000"}},
      {"lines without = and values that are no number are skipped",
       {"junk", "a=lots", "b=2000", "c=99999999999"},
       "d",
       {"junk", "a=lots", "b=2000", "c=99999999999", "d=3000"}},
      {"a line without = that is the name counts as present",
       {"junk", "b=2000"},
       "JUNK",
       {"junk", "b=2000"}},
      {"a current value that is no number: present, so nothing written",
       {"a=abc", "b=5"},
       "a",
       {"a=abc", "b=5"}},
  };
  for (const auto& c : cases) {
    std::string before(kHeader);
    before += "\r\n";
    for (auto line : c.before) (before += line) += "\r\n";
    // x=99999 lies in another section; if it counted, a plain name would get 100999. [Tail] shows
    // that new lines go in before the next header.
    Put(Crlf({"[Other]", "x=99999"}) + before + Crlf({"[Tail]", "t=1"}));
    Assign(c.addId);
    std::string after(kHeader);
    after += "\r\n";
    for (auto line : c.after) (after += line) += "\r\n";
    EXPECT_EQ(Bytes(), Crlf({"[Other]", "x=99999"}) + after + Crlf({"[Tail]", "t=1"})) << c.name;
  }
}

TEST_F(ContentIds, MissingSectionIsAddedAtTheEnd) {
  Put(Crlf({"[Other]", "x=1"}));
  Assign("A|A_B");
  EXPECT_EQ(Bytes(), Crlf({"[Other]", "x=1", "[Player.DownloadContentID]", "A=1000", "A_B=1002"}));
}

TEST_F(ContentIds, SectionHeaderMatchesWithoutRegardToCase) {
  Put(Crlf({"[player.downloadcontentid]", "a=1000", "[Tail]", "t=1"}));
  // b takes 2000 first, so a_1 starts from there: 2001 ends in 1 and becomes 2002.
  Assign("b|a_1");
  EXPECT_EQ(Bytes(),
            Crlf({"[player.downloadcontentid]", "a=1000", "b=2000", "a_1=2002", "[Tail]", "t=1"}));
}

TEST_F(ContentIds, RefusesAnIdBeyondTheSigned32BitRange) {
  // 2147483000 plus 1000 is 2147484000, past the signed 32-bit limit of 2147483647, so the call
  // throws and the file keeps its bytes.
  const std::string before = Crlf({"[Player.DownloadContentID]", "a=2147483000"});
  Put(before);
  EXPECT_THROW(Assign("b"), Error);
  EXPECT_EQ(Bytes(), before);

  Put(Crlf({"[Player.DownloadContentID]", "a=2147483646"}));
  Assign("b_1");
  EXPECT_EQ(Bytes(), Crlf({"[Player.DownloadContentID]", "a=2147483646", "b_1=2147483647"}));
  // The maximum is now the limit itself, so even a step of one is refused, and the message has to
  // name c_1.
  try {
    Assign("c_1");
    FAIL() << "no failure at the top of the range";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("c_1"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Bytes(), Crlf({"[Player.DownloadContentID]", "a=2147483646", "b_1=2147483647"}));
}

}  // namespace
}  // namespace orvane
