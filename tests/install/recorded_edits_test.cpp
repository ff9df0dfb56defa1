#include "install/recorded_edits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_image.h"
#include "package/package.h"
#include "record/install_record.h"
#include "support/archive_builder.h"

namespace orvane::test {
namespace {

// The install record of the same edits, made with RecordedApply values or with apply
// lines already in the record's form.
InstallRecord Recorded(bool asLines) {
  const std::vector<Member> members = {
      {"mk9game.ini", "[Player.DownloadContentID]\r\nA=1\r\n[Old]\r\nk=v\r\n"},
      {"m.ini", "[S]\r\nk=1\r\n"}};
  ArchiveImage image =
      ArchiveImage::Decode(BuildContainer(BuildPlainArchive(SampleHeader(), members)), "main");
  RecordingEdits edits(image, "config\\coalesced.ini");
  if (asLines) edits.KeepAppliedAsLines();
  for (const char* line : {"m.ini|S|k|new|1", "m.ini|S|tab\tand %|\xff value|0",
                           "mk9game.ini|Old|k|w|1", "m.ini|New|x|y|0"}) {
    EXPECT_EQ(edits.EditLine(SplitFields(line)), ActionOutcome::Done) << line;
  }
  EXPECT_EQ(edits.AnchoredLine(SplitFields("m.ini|After|a|b|S|2")), ActionOutcome::Done);
  EXPECT_EQ(edits.CreateSections(SplitFields("Old|Made1|Made2")), ActionOutcome::Done);
  edits.AssignContentIds(SplitFields("Char_A|Char_B"));
  InstallRecord record;
  record.package = "P.ini";
  record.members = edits.Finish();
  return record;
}

TEST(RecordingEdits, ApplyLinesKeptAsTextGiveTheSameRecord) {
  const InstallRecord asValues = Recorded(false);
  const InstallRecord asLines = Recorded(true);
  ASSERT_EQ(asValues.members.size(), 2u);
  EXPECT_FALSE(asValues.members[0].applied.empty());
  EXPECT_TRUE(asLines.members[0].applied.empty());
  EXPECT_EQ(RecordText(asLines), RecordText(asValues));
  // Read back, the text gives the applies themselves.
  const InstallRecord read = ParseRecord(RecordText(asLines), "P.ini.record");
  ASSERT_EQ(read.members.size(), asValues.members.size());
  for (std::size_t i = 0; i < read.members.size(); ++i) {
    EXPECT_EQ(read.members[i].applied, asValues.members[i].applied) << i;
  }
}

}  // namespace
}  // namespace orvane::test
