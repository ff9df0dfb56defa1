#include "archive/archive_image.h"

#include <gtest/gtest.h>

#include "archive/codec.h"
#include "archive_test_support.h"
#include "base/parallel.h"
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

// Bytes set as pieces of the decoded bytes and of bytes of their own: encoded as
// joined, seen joined by a later lookup, and named as changed only when they differ.
TEST_F(ArchiveImageTest, StoredPiecesAreTheMembersBytes) {
  const std::string container = test::BuildContainer(test::BuildPlainArchive(
      "H", {{"a.ini", "[A]\r\na=1\r\nb=2\0\0"s}, {"b.ini", "[B]\r\nb=1\0\0"s}}));
  ArchiveImage image = ArchiveImage::Decode(container, Archive());
  const std::string_view a = *image.UntouchedMember("a.ini");
  const std::string_view b = *image.UntouchedMember("b.ini");

  auto owned = std::make_unique<std::string>("c=3\r\n");
  const std::string_view c = *owned;
  ASSERT_TRUE(image.SetStoredPieces("A.INI", std::move(owned), {a.substr(0, 10), c, a.substr(10)}));
  // b.ini again as it was, in two pieces.
  ASSERT_TRUE(image.SetStoredPieces("b.ini", nullptr, {b.substr(0, 3), b.substr(3)}));
  EXPECT_FALSE(image.SetStoredPieces("header", nullptr, {}));
  EXPECT_EQ(image.ChangedMembers(), std::vector<std::string>{"a.ini"});

  const std::string moved = ArchiveImage(std::move(image)).Encode();
  ArchiveImage back = ArchiveImage::Decode(moved, Archive());
  EXPECT_EQ(*back.UntouchedMember("a.ini"), "[A]\r\na=1\r\nc=3\r\nb=2\0\0"s);
  EXPECT_EQ(*back.UntouchedMember("b.ini"), "[B]\r\nb=1\0\0"s);

  // Pieces of bytes that the image does not hold are its own at once.
  ArchiveImage foreign = ArchiveImage::Decode(container, Archive());
  {
    const std::string passing = "[A]\r\nz=9\0\0"s;
    ASSERT_TRUE(foreign.SetStoredPieces("a.ini", nullptr, {passing}));
  }
  const std::string foreignEncoded = foreign.Encode();
  EXPECT_EQ(*ArchiveImage::Decode(foreignEncoded, Archive()).UntouchedMember("a.ini"),
            "[A]\r\nz=9\0\0"s);

  // A lookup for an edit after the pieces sees their bytes.
  ArchiveImage again = ArchiveImage::Decode(container, Archive());
  const std::string_view again_a = *again.UntouchedMember("a.ini");
  ASSERT_TRUE(again.SetStoredPieces("a.ini", nullptr, {again_a.substr(0, 10)}));
  EXPECT_EQ(*again.StoredMember("a.ini"), "[A]\r\na=1\r\n"s.substr(0, 8) + "\0\0"s);
  EXPECT_EQ(again.Member("a.ini")->ReadString("A", "b", false), "");
  EXPECT_EQ(again.Member("a.ini")->ReadString("A", "a", false), "1");
}

// The separator 00 2E 2E may stand only where an entry begins: in a member's bytes,
// after a length whose last byte is 0, or as a length's first bytes after the name's
// 00, the archive would read back as another one. Bytes that only come near it do not.
TEST_F(ArchiveImageTest, RefusesALayoutThatWouldNotReadBack) {
  struct Case {
    const char* label;
    std::string value;  // written as a.ini's [S] k, before b.ini
    bool refused;
  };
  // "[S]\r\nk=" and "\r\n" around the value; a.ini's length is its size less 3.
  const std::size_t around = std::string("[S]\r\nk=\r\n").size();
  const Case cases[] = {
      {"holding the separator", "x\0..y"s, true},
      {"a length beginning 2E 2E", std::string(0x2E2E + 3 - around, 'v'), true},
      {"a length of 2E 2F", std::string(0x2F2E + 3 - around, 'v'), false},
      {"a 00 before the line end", "x\0"s, false},
      {"dots before the line end", "x.."s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string container = test::BuildContainer(
        test::BuildPlainArchive("H", {{"a.ini", "[S]\r\n"}, {"b.ini", "[T]\r\n"}}));
    ArchiveImage image = ArchiveImage::Decode(container, Archive());
    image.Member("a.ini")->WriteString("S", "k", c.value);
    if (c.refused) {
      EXPECT_THROW(static_cast<void>(image.Encode()), Error);
      continue;
    }
    const std::string encoded = image.Encode();
    ArchiveImage back = ArchiveImage::Decode(encoded, Archive());
    std::string packed = image.Member("a.ini")->Text();  // its final CR LF is stored as 00 00
    packed.replace(packed.size() - 2, 2, std::string(2, '\0'));
    EXPECT_TRUE(back.Member("a.ini")->Text() == packed);
    EXPECT_TRUE(back.HasMember("b.ini"));
  }
  // A member that begins with ".." right after its length (whose last byte is 0).
  const std::string dots = test::BuildContainer(
      test::BuildPlainArchive("H", {{"a.ini", "[S]\r\n"}, {"b.ini", "[T]\r\n"}}));
  ArchiveImage image = ArchiveImage::Decode(dots, Archive());
  image.Member("b.ini")->WriteString("S", "k", "v");  // b.ini is last: any bytes may follow
  EXPECT_NO_THROW(static_cast<void>(image.Encode()));
  EXPECT_THROW(ArchiveImage::Decode("damaged", Archive()), Error);
}

// Several archives, one of many chunks among them, come out as each alone would, with
// any number of threads; a failure is that of the first archive that fails.
TEST_F(ArchiveImageTest, SeveralEncodeAsEachAloneWhateverTheThreads) {
  const std::string large = test::BuildContainer(test::BuildPlainArchive(
      test::SampleHeader(),
      {{"big.ini", "[S]\r\n" + test::SyntheticIniText(3 * kCompressionChunk, 2)},
       {"small.ini", "[T]\r\nt=1\r\n"}}));
  const std::string small = test::BuildContainer(
      test::BuildPlainArchive("H", {{"a.ini", "[S]\r\n"}, {"b.ini", "[T]\r\n"}}));
  // value is written as [S] k of a.ini, and of big.ini in the second.
  const auto edited = [&](const std::string& value) {
    std::vector<ArchiveImage> images;
    for (const auto* container : {&small, &large, &small}) {
      const std::string name = "a" + std::to_string(images.size());
      images.push_back(ArchiveImage::Decode(*container, Root() / name));
      images.back().Member(images.size() == 2 ? "big.ini" : "a.ini")->WriteString("S", "k", value);
    }
    return images;
  };
  const std::vector<ArchiveImage> images = edited("v");
  std::vector<std::string> alone;
  for (const auto& image : images) alone.push_back(image.Encode());
  EXPECT_EQ(
      ArchiveImage::Decode(alone[1], Archive()).Member("big.ini")->ReadString("S", "k", false),
      "v");
  // The separator in a value: the second and third archives would not read back.
  const std::vector<ArchiveImage> refused = edited("x\0..y"s);
  for (const std::size_t threads : {1u, 2u, 0u}) {
    SCOPED_TRACE(threads);
    SetArchiveThreads(threads);
    EXPECT_TRUE(EncodeImages({&images[0], &images[1], &images[2]}) == alone);
    try {
      static_cast<void>(EncodeImages({&images[0], &refused[1], &refused[2]}));
      ADD_FAILURE() << "nothing thrown";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("a1"), std::string::npos) << e.what();
    }
    SetArchiveThreads(0);
  }
}

}  // namespace
}  // namespace orvane
