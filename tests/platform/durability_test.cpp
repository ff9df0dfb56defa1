// What the calls flush, seen through the fault seam's power-cut model: the state a
// power cut leaves is built from the flushes alone.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/fault.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::TempDir;

// name -> bytes ("/" after a folder's name) that a cut now leaves.
std::map<std::string, std::string> AfterACut() {
  std::map<std::string, std::string> state;
  for (const auto& e : fault::PowerCutState()) state[e.folder ? e.name + "/" : e.name] = e.bytes;
  return state;
}

struct Recording {
  explicit Recording(const Path& root) { fault::RecordDurability(root); }
  ~Recording() { fault::StopRecording(); }
};

TEST(Durability, EachCallFlushesWhatItChanged) {
  TempDir dir;
  const Path root = dir.path();
  WriteFile(root / "old", "before");
  MakeFolder(root / "from");
  WriteFile(root / "from" / "moved", "moving");
  Recording recording(root);

  WriteFile(root / "old", "unflushed");  // a plain write flushes nothing
  WriteFile(root / "plain", "unflushed, never named");
  WriteFileAtomically(root / "whole", "replaced whole");
  MakeFolder(root / "to");
  MoveFileTo(root / "from" / "moved", root / "to" / "moved");
  CopyFileTo(root / "whole", root / "to" / "copy");
  const std::map<std::string, std::string> expected = {
      {"old", "before"},
      {"whole", "replaced whole"},
      {"from/", ""},
      {"to/", ""},
      {"to/moved", "moving"},
      {"to/copy", "replaced whole"},
      // The plain write's name reached the disk with the folder's later flushes, its
      // bytes did not.
      {"plain", ""},
  };
  EXPECT_EQ(AfterACut(), expected);
}

TEST(Durability, GroupedFlushesWaitForFlushAndAreDropped) {
  TempDir dir;
  const Path root = dir.path();
  MakeFolder(root / "a");
  MakeFolder(root / "b");
  Recording recording(root);
  {
    GroupedFlushes dropped;
    WriteFileFlushed(root / "a" / "dropped", "bytes on the disk, name not");
  }
  EXPECT_EQ(AfterACut().count("a/dropped"), 0u);
  const std::uint64_t before = fault::Flushes();
  GroupedFlushes group;
  WriteFileFlushed(root / "a" / "one", "1");
  WriteFileFlushed(root / "a" / "two", "2");
  MoveFileTo(root / "a" / "one", root / "b" / "one");
  EXPECT_EQ(AfterACut().count("a/one"), 0u);
  EXPECT_EQ(fault::Flushes() - before, 2u);  // the files' bytes only
  group.Flush();
  EXPECT_EQ(fault::Flushes() - before, 4u);  // and each folder once
  const auto state = AfterACut();
  EXPECT_EQ(state.count("a/one"), 0u);
  EXPECT_EQ(state.at("b/one"), "1");
  EXPECT_EQ(state.at("a/two"), "2");
  EXPECT_EQ(state.at("a/dropped"), "bytes on the disk, name not");
}

}  // namespace
}  // namespace orvane
