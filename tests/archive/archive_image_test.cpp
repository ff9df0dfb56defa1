#include "archive/archive_image.h"

#include <gtest/gtest.h>

#include "archive_test_support.h"
#include "platform/error.h"
#include "profile/profile.h"
#include "support/archive_builder.h"

namespace orvane {
namespace {

using namespace std::string_literals;
using test::Member;

class ArchiveImageTest : public ::testing::Test, public test::WorkAreaFixture {
 protected:
  Path Archive() const { return Root() / "config" / "coalesced.ini"; }

  // The container that the work-folder cycle makes after edit runs on the work folder.
  template <typename Edit>
  std::string ThroughTheWorkFolder(const std::string& container, Edit edit,
                                   std::string_view createdSections = {}) {
    test::WriteBytes(Archive(), container);
    cycle.PrepareArchive(Archive());
    edit(Work());
    cycle.RebuildArchive(Archive(), createdSections);
    return test::ReadBytes(Archive());
  }
};

TEST_F(ArchiveImageTest, GivesTheBytesOfTheWorkFolderCycle) {
  // Members out of name order, one name twice in other letter case, no final CR LF.
  const std::vector<Member> members = {{"zeta.ini", "[Z]\r\nz=1\r\n"},
                                       {"mk9game.ini", test::SampleMembers()[2].second},
                                       {"Alpha.ini", "[A]\r\na=1"},
                                       {"ALPHA.ini", "[A]\r\na=2\r\n"}};
  const std::string container =
      test::BuildContainer(test::BuildPlainArchive(test::SampleHeader(), members));
  const std::string created = "Player.Costumes|Player.NewOne";

  ArchiveImage image = ArchiveImage::Decode(container, Archive());
  EXPECT_EQ(image.EntryPathPrefix(), test::kDefaultPrefix);
  ASSERT_NE(image.Member("alpha.INI"), nullptr);
  EXPECT_EQ(image.Member("alpha.ini")->ReadString("A", "a", false), "2");
  image.Member("zeta.ini")->WriteString("Z", "y", "2");
  image.Member("mk9game.ini")->WriteSection("Player.Costumes", "1=1\0[Player.NewOne]"s);
  const std::string inMemory = image.Encode(created);

  const std::string throughFolder = ThroughTheWorkFolder(
      container,
      [](const Path& work) {
        WriteIniString(work / "zeta.ini", "Z", "y", "2");
        WriteIniSection(work / "mk9game.ini", "Player.Costumes", "1=1\0[Player.NewOne]"s);
      },
      created);
  EXPECT_EQ(test::DecodeContainerForTest(inMemory), test::DecodeContainerForTest(throughFolder));
  EXPECT_EQ(inMemory, throughFolder);
}

TEST_F(ArchiveImageTest, KeepsEveryMemberWhateverItsName) {
  const std::vector<Member> members = {
      {".hidden.ini", "[H]\r\nh=1\r\n"}, {"header", "not the leading block\r\n"}, {"x.ini", "x"}};
  const std::string container =
      test::BuildContainer(test::BuildPlainArchive("LEADING", members, "\\Some\\Dir\\"));
  ArchiveImage image = ArchiveImage::Decode(container, Archive());
  EXPECT_EQ(image.EntryPathPrefix(), "\\Some\\Dir\\");
  EXPECT_EQ(image.Member("header"), nullptr);  // never an edit's member
  EXPECT_EQ(image.Member("sub\\x.ini"), nullptr);
  EXPECT_EQ(image.Member("..\\x.ini"), nullptr);
  ASSERT_NE(image.Member(".hidden.ini"), nullptr);
  const auto back = test::SplitPlainArchiveForTest(test::DecodeContainerForTest(image.Encode()));
  EXPECT_EQ(back.header, "LEADING");
  ASSERT_EQ(back.entries.size(), 3u);
  EXPECT_EQ(back.entries[0].first, "\\Some\\Dir\\.hidden.ini");
  EXPECT_EQ(back.entries[1].first, "\\Some\\Dir\\header");
  EXPECT_EQ(back.entries[1].second.substr(0, 21), "not the leading block");
  EXPECT_EQ(back.entries[2].first, "\\Some\\Dir\\x.ini");
}

TEST_F(ArchiveImageTest, RefusesALayoutThatWouldNotReadBack) {
  const std::string container = test::BuildContainer(
      test::BuildPlainArchive("H", {{"a.ini", "[S]\r\n"}, {"b.ini", "[T]\r\n"}}));
  ArchiveImage image = ArchiveImage::Decode(container, Archive());
  image.Member("a.ini")->WriteString("S", "k", "x\0..y"s);
  EXPECT_THROW(static_cast<void>(image.Encode()), Error);
  EXPECT_THROW(ArchiveImage::Decode("damaged", Archive()), Error);
}

}  // namespace
}  // namespace orvane
