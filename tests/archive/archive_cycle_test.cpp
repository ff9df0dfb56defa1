/*
 * Runs the archive cycle on real files in a temporary game folder. Preparing decodes
 * config/coalesced.ini to dlc/temp.dec and splits it into one file for each member in dlc/temp;
 * rebuilding packs that folder into dlc/temp.arc and replaces the game archive. A rebuild relies
 * on what the prepare before it left in the folder and on the entry path prefix it read. The
 * failure tests check that the game archive keeps its bytes whichever step stops.
 */
#include "archive/archive_cycle.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/win32/windows_api.h"
#endif

#include "archive_test_support.h"
#include "platform/error.h"
#include "support/archive_builder.h"

namespace orvane {
namespace {

using test::FilesIn;
using test::ReadBytes;
using test::WriteBytes;
using Files = std::map<std::string, std::string>;

class CycleTest : public ::testing::Test, public test::WorkAreaFixture {
 protected:
  Path Dlc(const char* name) const { return Root() / "dlc" / name; }
  Path Archive() const { return Root() / "config" / "coalesced.ini"; }
};

TEST_F(CycleTest, ClearWorkAreaWithoutAWorkFolder) {
  // Both work files exist while the folder dlc/temp does not, so the clear must get past the
  // missing folder to delete them, and must not create it.
  WriteBytes(Dlc("temp.dec"), "d");
  WriteBytes(Dlc("temp.arc"), "a");
  cycle.ClearWorkArea();
  EXPECT_FALSE(std::filesystem::exists(Dlc("temp.dec")));
  EXPECT_FALSE(std::filesystem::exists(Dlc("temp.arc")));
  EXPECT_FALSE(std::filesystem::exists(Work()));
  cycle.ClearWorkArea();  // nothing left: no failure
  EXPECT_FALSE(std::filesystem::exists(Work()));
}

// A file left in the work folder would be packed into the next archive: hidden
// ones go too. Subfolders are no members and stay.
TEST_F(CycleTest, ClearWorkAreaDeletesEveryFileAndKeepsSubfolders) {
  WriteBytes(Work() / "header", "h");
  WriteBytes(Work() / "mk9game.ini", "m");
  WriteBytes(Work() / ".hidden", "x");
  WriteBytes(Work() / "sub" / "inner.ini", "s");
#ifdef _WIN32
  // A leading dot hides nothing on Windows, so this file gets the attributes that really hide it
  // there.
  WriteBytes(Work() / "system.ini", "x");
  ASSERT_TRUE(::SetFileAttributesW((Work() / "system.ini").wstring().c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
#endif
  cycle.ClearWorkArea();
  // FilesIn lists only files directly in the folder, so sub does not show here and its content is
  // checked by itself.
  EXPECT_EQ(FilesIn(Work()), Files{});
  EXPECT_EQ(ReadBytes(Work() / "sub" / "inner.ini"), "s");
  cycle.ClearWorkArea();
  EXPECT_EQ(FilesIn(Work()), Files{});
}

TEST_F(CycleTest, UntouchedCycleGivesBackTheSameArchive) {
  const std::string plain = test::BuildPlainArchive(test::SampleHeader(), test::SampleMembers());
  const std::string container = test::BuildContainer(plain);
  WriteBytes(Archive(), container);
  // The prepare has to remove this file itself: left in place it would be packed as one more
  // member and the rebuilt container would differ.
  WriteBytes(Work() / "stale.ini", "left over");

  cycle.PrepareArchive(Archive());
  const auto members = test::SampleMembers();
  Files expected(members.begin(), members.end());
  // The archive's leading block becomes a file named header beside the members.
  expected["header"] = test::SampleHeader();
  EXPECT_EQ(FilesIn(Work()), expected);
  EXPECT_EQ(ReadBytes(Dlc("temp.dec")), plain);
  EXPECT_EQ(cycle.EntryPathPrefix(), test::kDefaultPrefix);

  cycle.RebuildArchive(Archive());
  EXPECT_EQ(ReadBytes(Archive()), container);
  EXPECT_EQ(ReadBytes(Dlc("temp.arc")), container);
  EXPECT_EQ(ReadBytes(Dlc("temp.dec")), plain);
}

TEST_F(CycleTest, RebuildTakesEditsAndCreatedSections) {
  // The prefix is not the default one, so the rebuild has to reuse what the prepare read.
  WriteBytes(Archive(), test::BuildContainer(test::BuildPlainArchive(
                            "", {{"a.ini", "[S]\r\nk=1"}, {"mk9game.ini", "[P]\r\n[New]\r\nx=1"}},
                            "\\Dir\\")));
  cycle.PrepareArchive(Archive());
  WriteBytes(Work() / "a.ini", "[S]\r\nk=2\r\n");
  // The created sections are joined by "|". The [New] line goes from mk9game.ini and x=1 moves up
  // under [P], which stays. The edited a.ini has 10 bytes; its final CR LF is stored as 00 00 and
  // its length field holds 10 - 3 = 7. The last entry keeps its full length, 8.
  cycle.RebuildArchive(Archive(), "P|New");
  EXPECT_EQ(test::DecodeContainerForTest(ReadBytes(Archive())),
            test::BuildPlainArchiveRaw("", {{"\\Dir\\a.ini", 7, std::string("[S]\r\nk=2\0\0", 10)},
                                            {"\\Dir\\mk9game.ini", 8, "[P]\r\nx=1"}}));
}

TEST_F(CycleTest, DamagedArchiveStopsThePrepareAndLeavesTheGameArchive) {
  const std::string plain = test::BuildPlainArchive(test::SampleHeader(), test::SampleMembers());
  const std::string good = test::BuildContainer(plain);
  // The stream without its 4-byte size field, so that a case can put another size in front.
  const std::string body = good.substr(4);
  auto flipped = [&](std::size_t at) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x01);
    return bad;
  };
  // The container around this one is intact and decodes; the archive in it has a last entry that
  // breaks off after its name, so only the split can refuse it.
  const std::string damagedPlain =
      test::BuildPlainArchive("H", {{"a.ini", "ok"}}) + std::string("\0..\\d\\b.ini\0\x01", 12);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 7)},
      {"flipped byte", flipped(good.size() / 2)},
      {"flipped checksum", flipped(good.size() - 2)},
      {"size field too small", test::LittleEndian32(plain.size() - 1) + body},
      {"size field 0", test::LittleEndian32(0) + body},
      {"size field negative", test::LittleEndian32(-1) + body},
      {"three bytes", good.substr(0, 3)},
      {"empty", ""},
      {"damaged plain archive inside", test::BuildContainer(damagedPlain)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cycle.ClearWorkArea();
    WriteBytes(Archive(), c.bytes);
    try {
      cycle.PrepareArchive(Archive());
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(PathToBytes(Archive())), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(Archive()), c.bytes);
    // This holds even where decoding succeeded and the split failed: no half-made work area
    // remains for a rebuild to pack.
    EXPECT_FALSE(std::filesystem::exists(Dlc("temp.dec")));
    EXPECT_EQ(FilesIn(Work()), Files{});
  }

  // A size field larger than the content is no damage: the content is the archive.
  WriteBytes(Archive(), test::LittleEndian32(plain.size() + 1000) + body);
  cycle.PrepareArchive(Archive());
  EXPECT_EQ(ReadBytes(Dlc("temp.dec")), plain);
}

TEST_F(CycleTest, FailedRebuildLeavesTheGameArchive) {
  const std::string container =
      test::BuildContainer(test::BuildPlainArchive("H", {{"a.ini", "[S]\r\nk=1"}}));
  // Each spoil runs between a good prepare and the rebuild. The bytes 00 2E 2E separate entries: a
  // member beginning with ".." forms them with the last 00 of its own length field, and the other
  // one holds them inside its data.
  struct Case {
    const char* what;
    void (*spoil)(const Path& work);
  } cases[] = {
      {"work folder gone", [](const Path& work) { std::filesystem::remove_all(work); }},
      {"nothing to pack",
       [](const Path& work) {
         std::filesystem::remove(work / "a.ini");
         WriteBytes(work / "header", "");
       }},
      {"member data would read as a separator",
       [](const Path& work) { WriteBytes(work / "a.ini", "..[S]\r\nk=1"); }},
      {"member data holds the separator",
       [](const Path& work) { WriteBytes(work / "a.ini", std::string("[S]\0..k=1", 9)); }},
      {"work file cannot be written",
       [](const Path& work) {
         // A folder that is not empty takes the place of temp.arc, so no file can be written under
         // that name.
         std::filesystem::create_directories(work.parent_path() / "temp.arc" / "x");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Archive(), container);
    cycle.PrepareArchive(Archive());
    c.spoil(Work());
    EXPECT_THROW(cycle.RebuildArchive(Archive()), Error);
    EXPECT_EQ(ReadBytes(Archive()), container);
    // Undoes the spoiling for the next case; remove_all is needed because temp.arc may be a folder
    // by now.
    std::filesystem::remove_all(Work());
    std::filesystem::remove_all(Dlc("temp.arc"));
  }
}

TEST_F(CycleTest, MissingGameArchiveIsAFailure) {
  EXPECT_THROW(cycle.PrepareArchive(Archive()), Error);
  EXPECT_FALSE(std::filesystem::exists(Archive()));
}

}  // namespace
}  // namespace orvane
