#include "platform/clone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/error.h"
#include "platform/fault.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The kept copy of a game file must not follow a later write into that file, as a
// second name of it would: an updater that writes in place leaves the copy alone.
TEST(Clone, TheCopyKeepsItsBytesWhenTheSourceIsWrittenInPlace) {
  TempDir dir;
  const Path source = dir.path() / "coalesced.ini";
  const Path copy = dir.path() / "kept" / "coalesced.ini";
  WriteBytes(source, std::string(70000, 'g') + "the game's");
  std::filesystem::create_directories(copy.parent_path());
  WriteBytes(copy, "an older copy");
  CloneFileTo(source, copy);
  EXPECT_EQ(ReadBytes(copy), std::string(70000, 'g') + "the game's");
  EXPECT_EQ(std::filesystem::hard_link_count(copy), 1u);
  {
    std::fstream inPlace(source, std::ios::in | std::ios::out | std::ios::binary);
    inPlace.seekp(3);
    inPlace.write("UPDATED", 7);
  }
  EXPECT_EQ(ReadBytes(copy), std::string(70000, 'g') + "the game's");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(copy.parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(Clone, AFailureLeavesTheTargetAsItWas) {
  TempDir dir;
  const Path copy = dir.path() / "copy";
  WriteBytes(copy, "before");
  EXPECT_THROW(CloneFileTo(dir.path() / "missing", copy), Error);
  EXPECT_EQ(ReadBytes(copy), "before");
  fault::Arm(fault::Mode::IoError, 1);
  WriteBytes(dir.path() / "source", "new");
  EXPECT_THROW(CloneFileTo(dir.path() / "source", copy), Error);
  fault::Disarm();
  EXPECT_EQ(ReadBytes(copy), "before");
}

TEST(Clone, AStampChangesWithTheFile) {
  TempDir dir;
  const Path file = dir.path() / "asset.bin";
  EXPECT_FALSE(StampOf(file).has_value());
  WriteBytes(file, "one");
  const auto first = StampOf(file);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size, 3u);
  std::filesystem::last_write_time(file,
                                   std::filesystem::last_write_time(file) - std::chrono::hours(1));
  EXPECT_NE(StampOf(file), first);
  EXPECT_FALSE(StampOf(dir.path()).has_value());  // a folder has none
}

}  // namespace
}  // namespace orvane
