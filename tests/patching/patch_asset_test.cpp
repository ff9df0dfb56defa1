#include "../platform/link_maker.h"
#include <algorithm>

#include "patching/patching.h"
#include "patching_fixture.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// The folders a run makes (the decompressor's "unpacked" among them) go with it.
const std::vector<std::string> kOnlyTheTools = {"bspatch.exe", "decompress.exe"};

class PatchAssetTest : public ToolsFolderFixture {
 protected:
  void SetUp() override {
    ToolsFolderFixture::SetUp();
    InstallDecompressor();
    InstallPatcher(/*logging=*/true);
  }

  // An asset in the asset folder and a real patch for it under the pending folder.
  void Prepare(const std::string& sourceAsset, const std::string& resultAsset) {
    WriteBytes(Assets() / sourceAsset, old_);
    WriteBytes(Pending() / (resultAsset + ".diff"), MakePatch(old_, new_));
  }

  std::string old_ = AssetBytes(40000, 1);
  std::string new_ = [this] {
    std::string bytes = old_;
    bytes.replace(1000, 300, AssetBytes(500, 2));
    return bytes + "appended tail";
  }();
};

TEST_F(PatchAssetTest, AddsThePatchedAssetBesideTheSource) {
  Prepare("a.pkg", "b.pkg");

  PatchAsset(game_, host_, "a.pkg", "b.pkg", 0);

  EXPECT_EQ(LogLines(), (std::vector<std::string>{"<decompress.exe><a.pkg>",
                                                  "<bspatch.exe><a.pkg><b.pkg><b.pkg.diff>"}));
  EXPECT_EQ(ReadBytes(Assets() / "a.pkg"), old_);
  EXPECT_EQ(ReadBytes(Assets() / "b.pkg"), new_);
  EXPECT_EQ(Entries(Tools()), kOnlyTheTools);
  EXPECT_TRUE(fs::exists(Pending() / "b.pkg.diff"));
  EXPECT_TRUE(host_.said.empty());
}

TEST_F(PatchAssetTest, ReplacesAnAssetOfTheSameNameThroughAnOldWorkingCopy) {
  struct Case {
    std::string source, result;
    int compressionFlag;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"c.pkg",
       "c.pkg",
       1,
       {"<decompress.exe><-lzo><c.pkg.old>", "<bspatch.exe><c.pkg.old><c.pkg><c.pkg.diff>"}},
      {"C.PKG",
       "c.pkg",
       2,
       {"<decompress.exe><C.PKG.old>", "<bspatch.exe><C.PKG.old><c.pkg><c.pkg.diff>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    fs::remove_all(Assets());
    fs::create_directories(Assets());
    fs::remove(log_);
    Prepare(c.source, c.result);

    PatchAsset(game_, host_, c.source, c.result, c.compressionFlag);

    EXPECT_EQ(LogLines(), c.log);
    EXPECT_EQ(Entries(Assets()), std::vector<std::string>{c.source});
    EXPECT_EQ(ReadBytes(Assets() / c.source), new_);
    EXPECT_EQ(Entries(Tools()), kOnlyTheTools);
  }
}

TEST_F(PatchAssetTest, OnlyCompressionFlagOneAsksForLzo) {
  for (int flag : {0, 1, 2, -1}) {
    fs::remove(log_);
    Prepare("a.pkg", "b.pkg");
    PatchAsset(game_, host_, "a.pkg", "b.pkg", flag);
    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(LogLines()[0],
              flag == 1 ? "<decompress.exe><-lzo><a.pkg>" : "<decompress.exe><a.pkg>")
        << flag;
    EXPECT_EQ(ReadBytes(Assets() / "b.pkg"), new_);
  }
}

TEST_F(PatchAssetTest, AppliesARealPatchWithTheRealPatchTool) {
  InstallPatcher(/*logging=*/false);
  Prepare("hero.pkg", "hero_alt.pkg");
  WriteBytes(Assets() / "hero_alt.pkg", "an older patched asset");

  PatchAsset(game_, host_, "hero.pkg", "hero_alt.pkg", 1);

  EXPECT_EQ(ReadBytes(Assets() / "hero_alt.pkg"), new_);
  EXPECT_EQ(ReadBytes(Assets() / "hero.pkg"), old_);
  EXPECT_EQ(Entries(Tools()), kOnlyTheTools);
}

TEST_F(PatchAssetTest, ClearsLeftoversOfAnEarlierRun) {
  Prepare("a.pkg", "b.pkg");
  WriteBytes(Tools() / "a.pkg", "leftover working copy");
  WriteBytes(Tools() / "b.pkg.diff", "leftover patch");

  PatchAsset(game_, host_, "a.pkg", "b.pkg", 0);

  EXPECT_EQ(ReadBytes(Assets() / "b.pkg"), new_);
  EXPECT_EQ(Entries(Tools()), kOnlyTheTools);
}

// The leftover named like the source goes before the source is looked for, but only
// once there is a patch; with equal names it would otherwise pass for the tool's result.
TEST_F(PatchAssetTest, LeftoverOfTheSourceNameGoesOnlyWhenThereIsAPatch) {
  WriteBytes(Tools() / "c.pkg", "stale result");
  PatchAsset(game_, host_, "c.pkg", "c.pkg", 0);  // no patch file: nothing touched
  EXPECT_EQ(ReadBytes(Tools() / "c.pkg"), "stale result");

  WriteBytes(Pending() / "c.pkg.diff", MakePatch(old_, new_));
  PatchAsset(game_, host_, "c.pkg", "c.pkg", 0);  // no source asset
  EXPECT_FALSE(fs::exists(Tools() / "c.pkg"));
  EXPECT_TRUE(LogLines().empty());

  WriteBytes(Tools() / "c.pkg", "stale result");
  WriteBytes(Assets() / "c.pkg", old_);
  WriteBytes(Pending() / "c.pkg.diff", "not a patch");
  PatchAsset(game_, host_, "c.pkg", "c.pkg", 0);
  EXPECT_EQ(ReadBytes(Assets() / "c.pkg"), old_);
  EXPECT_EQ(Entries(Tools()), kOnlyTheTools);
}

// Leftovers are deleted, not written through: a link left in the tools folder does not
// carry the copies elsewhere.
TEST_F(PatchAssetTest, LeftoverLinksAreDeletedNotWrittenThrough) {
  Prepare("a.pkg", "b.pkg");
  WriteBytes(Root() / "keep.bin", "keep");
  Links links;
  if (!links.Make(Root() / "keep.bin", Tools() / "b.pkg.diff", /*folder=*/false)) {
    GTEST_SKIP() << "no links to files here";
  }

  PatchAsset(game_, host_, "a.pkg", "b.pkg", 0);

  EXPECT_EQ(ReadBytes(Root() / "keep.bin"), "keep");
  EXPECT_EQ(ReadBytes(Assets() / "b.pkg"), new_);
  EXPECT_EQ(Entries(Tools()), kOnlyTheTools);
}

TEST_F(PatchAssetTest, MissingToolLeavesTheAssetFolderUnchanged) {
  for (const char* tool : {"decompress.exe", "bspatch.exe"}) {
    SCOPED_TRACE(tool);
    InstallDecompressor();
    InstallPatcher(/*logging=*/true);
    fs::remove(Tools() / tool);
    Prepare("c.pkg", "c.pkg");
    WriteBytes(Assets() / "b.pkg", "other");

    PatchAsset(game_, host_, "c.pkg", "c.pkg", 0);

    EXPECT_EQ(ReadBytes(Assets() / "c.pkg"), old_);
    EXPECT_EQ(Entries(Assets()), (std::vector<std::string>{"b.pkg", "c.pkg"}));
    EXPECT_EQ(Entries(Tools()), (std::vector<std::string>{tool == std::string("bspatch.exe")
                                                              ? "decompress.exe"
                                                              : "bspatch.exe"}));
    EXPECT_TRUE(fs::exists(Pending() / "c.pkg.diff"));
  }
  EXPECT_TRUE(host_.said.empty());
}

TEST_F(PatchAssetTest, PatchToolThatFailsLeavesNoWorkFiles) {
  WriteBytes(Assets() / "a.pkg", old_);
  WriteBytes(Pending() / "b.pkg.diff", "not a patch");

  PatchAsset(game_, host_, "a.pkg", "b.pkg", 0);

  EXPECT_EQ(LogLines().size(), 2u);
  EXPECT_EQ(Entries(Assets()), std::vector<std::string>{"a.pkg"});
  EXPECT_EQ(Entries(Tools()), kOnlyTheTools);
}

// A tool that hangs after writing part of its output: the patch fails with a message
// naming the tool and the asset, and the half-written output goes with the work files.
TEST_F(PatchAssetTest, ToolPastTheTimeLimitFailsThePatchAndChangesNothing) {
  struct Case {
    std::string tool, steps, source, result;
  };
  const Case cases[] = {
      {"decompress.exe", "mkdir unpacked\nwrite unpacked/$last part\nsleep 20000\n", "a.pkg",
       "b.pkg"},
      {"bspatch.exe", "write $2 part\nsleep 20000\n", "c.pkg", "c.pkg"},
  };
  host_.toolTimeLimit = std::chrono::seconds(1);
  // The front end's word on giving the tools longer ends the message.
  host_.toolTimeLimitHint = "Set ToolTimeoutSeconds.";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    InstallDecompressor();
    InstallPatcher(/*logging=*/true);
    InstallTool(Tools() / c.tool, c.steps);
    fs::remove_all(Assets());
    fs::create_directories(Assets());
    Prepare(c.source, c.result);

    try {
      PatchAsset(game_, host_, c.source, c.result, 0);
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.tool +
                                           " did not finish within 1 second and was stopped; "
                                           "the asset " +
                                           c.result +
                                           " was not patched.\r\n\r\nSet ToolTimeoutSeconds.");
    }

    EXPECT_EQ(Entries(Assets()), std::vector<std::string>{c.source});
    EXPECT_EQ(ReadBytes(Assets() / c.source), old_);
    EXPECT_EQ(Entries(Tools()), kOnlyTheTools);
    EXPECT_TRUE(fs::exists(Pending() / (c.result + ".diff")));
  }
  EXPECT_TRUE(host_.said.empty());
}

// A tool that writes part of its output and then ends with an error status: its output
// is not taken for a result, and nothing of it is left.
TEST_F(PatchAssetTest, ToolEndingWithAnErrorStatusFailsThePatchAndLeavesNothing) {
  struct Case {
    std::string tool, steps;
    PatchResult expected;
  };
  const Case cases[] = {
      {"decompress.exe", "mkdir unpacked\nwrite unpacked/$last part\nexit 3\n",
       PatchResult::DecompressorFailed},
      {"bspatch.exe", "write $2 part\nexit 1\n", PatchResult::PatcherFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    InstallDecompressor();
    InstallPatcher(/*logging=*/true);
    InstallTool(Tools() / c.tool, c.steps);
    Prepare("c.pkg", "c.pkg");
    const fs::path output = Root() / "dlc" / "result.pkg";

    EXPECT_EQ(PatchAssetTo(game_, host_, Assets() / "c.pkg", "c.pkg", "c.pkg", 0, output),
              c.expected);

    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(ReadBytes(Assets() / "c.pkg"), old_);
    EXPECT_EQ(Entries(Tools()), kOnlyTheTools);
  }
  EXPECT_TRUE(host_.said.empty());
}

TEST_F(PatchAssetTest, SkipsAnEntryWithoutPatchOrSourceOrWithANameThatLeavesItsFolder) {
  WriteBytes(Assets() / "a.pkg", old_);
  WriteBytes(Pending() / "b.pkg.diff", MakePatch(old_, new_));
  WriteBytes(Root() / "outside.pkg", old_);
  WriteBytes(Root() / "dlc" / "outside.pkg.diff", MakePatch(old_, new_));
  const auto assetsBefore = Entries(Assets());

  PatchAsset(game_, host_, "a.pkg", "missing.pkg", 0);  // no patch file
  PatchAsset(game_, host_, "missing.pkg", "b.pkg", 0);  // no source asset
  PatchAsset(game_, host_, "..\\outside.pkg", "b.pkg", 0);
  PatchAsset(game_, host_, "a.pkg", "..\\outside.pkg", 0);
  PatchAsset(game_, host_, (Root() / "outside.pkg").string(), "b.pkg", 0);

  EXPECT_TRUE(LogLines().empty());
  EXPECT_EQ(Entries(Assets()), assetsBefore);
  EXPECT_EQ(Entries(Tools()), (std::vector<std::string>{"bspatch.exe", "decompress.exe"}));
  EXPECT_EQ(ReadBytes(Root() / "outside.pkg"), old_);
  EXPECT_TRUE(host_.said.empty());
}

TEST_F(PatchAssetTest, NamesWithSubFoldersAndBlanks) {
  Prepare("chars/hero one.pkg", "chars/skins/hero two.pkg");

  PatchAsset(game_, host_, "chars\\hero one.pkg", "chars\\skins\\hero two.pkg", 0);

  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{
                "<decompress.exe><" + ToolName("chars/hero one.pkg") + ">",
                "<bspatch.exe><" + ToolName("chars/hero one.pkg") + "><" +
                    ToolName("chars/skins/hero two.pkg") + "><" +
                    ToolName("chars/skins/hero two.pkg.diff") + ">"}));
  EXPECT_EQ(ReadBytes(Assets() / "chars" / "skins" / "hero two.pkg"), new_);
  EXPECT_EQ(ReadBytes(Assets() / "chars" / "hero one.pkg"), old_);
  EXPECT_EQ(Entries(Tools()), kOnlyTheTools);
}

// The folders a run made under the tools folder go when it ends, made well or not;
// folders that were there before stay, and so does what holds anything.
TEST_F(PatchAssetTest, RemovesTheEmptyFoldersItMadeAndNoOther) {
  struct Case {
    const char* label;
    std::vector<std::string> before;  // folders (ending in "/") and files in the tools folder
    std::string decompressor;         // steps; empty for the real one
    std::string patch;                // empty for a real patch
    std::vector<std::string> after;   // besides the two tools
  };
  const Case cases[] = {
      {"made", {}, "", "", {}},
      {"patch fails", {}, "", "not a patch", {}},
      {"decompressor fails", {}, "mkdir unpacked/fighters\nexit 3\n", "", {}},
      {"decompressor leaves no output", {}, "mkdir unpacked/fighters\n", "", {}},
      {"folders that were there",
       {"unpacked/", "fighters/", "fighters/skins/"},
       "",
       "",
       {"fighters/", "fighters/skins/", "unpacked/"}},
      {"a folder that holds a file",
       {"fighters/other.txt"},
       "mkdir unpacked/fighters\nwrite unpacked/fighters/keep.txt\nexit 3\n",
       "",
       {"fighters/", "fighters/other.txt", "unpacked/", "unpacked/fighters/",
        "unpacked/fighters/keep.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Tools());
    fs::create_directories(Tools());
    fs::remove_all(Assets());
    InstallDecompressor();
    InstallPatcher(/*logging=*/true);
    if (!c.decompressor.empty()) InstallTool(Tools() / "decompress.exe", c.decompressor);
    for (const auto& name : c.before) {
      if (name.back() == '/') {
        fs::create_directories(Tools() / name);
      } else {
        WriteBytes(Tools() / name, "x");
      }
    }
    WriteBytes(Assets() / "fighters" / "hero.pkg", old_);
    WriteBytes(Pending() / "fighters" / "skins" / "hero_alt.pkg.diff",
               c.patch.empty() ? MakePatch(old_, new_) : c.patch);

    static_cast<void>(PatchAssetTo(game_, host_, Assets() / "fighters" / "hero.pkg",
                                   "fighters\\hero.pkg", "fighters\\skins\\hero_alt.pkg", 0,
                                   Root() / "dlc" / "result.pkg"));

    std::vector<std::string> expected = c.after;
    expected.insert(expected.end(), kOnlyTheTools.begin(), kOnlyTheTools.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(Tools()), expected);
  }
}

// A folder of a work file's name that is a link stays, and so does what the run made
// where it leads: nothing is removed through a link.
TEST_F(PatchAssetTest, LeavesFoldersBehindALinkAlone) {
  const fs::path elsewhere = Root() / "elsewhere";
  fs::create_directories(elsewhere);
  Links links;
  if (!links.Make(elsewhere, Tools() / "fighters", /*folder=*/true)) {
    GTEST_SKIP() << "no links to folders here";
  }
  WriteBytes(Assets() / "fighters" / "hero.pkg", old_);
  WriteBytes(Pending() / "fighters" / "skins" / "hero_alt.pkg.diff", MakePatch(old_, new_));

  // The tools folder is the program's own: a link there is refused, never followed.
  try {
    PatchAsset(game_, host_, "fighters\\hero.pkg", "fighters\\skins\\hero_alt.pkg", 0);
    ADD_FAILURE() << "no refusal";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(PathToBytes(Tools() / "fighters")), std::string::npos)
        << e.what();
  }

  EXPECT_FALSE(fs::exists(Assets() / "fighters" / "skins"));
  EXPECT_EQ(ReadBytes(Assets() / "fighters" / "hero.pkg"), old_);
  EXPECT_TRUE(IsLink(Tools() / "fighters"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(Tools() / "unpacked"));
}

TEST_F(PatchAssetTest, MatchesNamesWithoutRegardToLetterCase) {
  WriteBytes(Assets() / "Hero.PKG", old_);
  WriteBytes(Pending() / "HERO.pkg.diff", MakePatch(old_, new_));

  PatchAsset(game_, host_, "hero.pkg", "hero.pkg", 0);

  EXPECT_EQ(Entries(Assets()), std::vector<std::string>{"Hero.PKG"});
  EXPECT_EQ(ReadBytes(Assets() / "Hero.PKG"), new_);
  EXPECT_EQ(Entries(Tools()), kOnlyTheTools);
}

}  // namespace
}  // namespace orvane::test
