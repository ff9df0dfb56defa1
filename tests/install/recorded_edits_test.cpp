#include "install/recorded_edits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/archive_image.h"
#include "package/package.h"
#include "record/install_record.h"
#include "support/archive_builder.h"

namespace orvane::test {
namespace {

// How the edits are kept: as RecordedEdit and RecordedApply values, compact from
// fields, or compact from package lines whose texts the record keeps as views.
enum class Kept { Values, Compact, CompactLines };

// The install record of the same edits, kept as kept says.
InstallRecord Recorded(Kept kept) {
  const std::vector<Member> members = {
      {"mk9game.ini", "[Player.DownloadContentID]\r\nA=1\r\n[Old]\r\nk=v\r\n"},
      {"m.ini", "[S]\r\nk=1\r\n"}};
  ArchiveImage image =
      ArchiveImage::Decode(BuildContainer(BuildPlainArchive(SampleHeader(), members)), "main");
  RecordingEdits edits(image, "config\\coalesced.ini");
  // Only the record holds on to the lines' texts once this returns.
  auto texts = std::make_shared<std::vector<std::string>>(std::vector<std::string>{
      "m.ini|S|k|new|1", "m.ini|S|tab\tand %|\xff value|0", "mk9game.ini|Old|k|w|1",
      "m.ini|New|x|y|0", "m.ini|S||empty key|1", "m.ini|After|a|b|S|2", "m.ini|After|a|c|S|2"});
  if (kept != Kept::Values) edits.KeepCompact(texts);
  for (const std::string& text : *texts) {
    const bool anchored = text.ends_with("|2");
    if (kept == Kept::CompactLines) {
      const EditLine line = EditLine::Numbered(
          1, text, anchored ? EditKind::AnchoredDirective : EditKind::AppendDirective);
      EXPECT_EQ(anchored ? edits.AnchoredLine(line) : edits.EditLine(line), ActionOutcome::Done)
          << text;
    } else {
      EXPECT_EQ(anchored ? edits.AnchoredLine(SplitFields(text)) : edits.EditLine(SplitFields(text)),
                ActionOutcome::Done)
          << text;
    }
  }
  EXPECT_EQ(edits.CreateSections(SplitFields("Old|Made1|Made2")), ActionOutcome::Done);
  edits.AssignContentIds(SplitFields("Char_A|Char_B"));
  InstallRecord record;
  record.package = "P.ini";
  record.members = edits.Finish();
  return record;
}

TEST(RecordingEdits, CompactEditsGiveTheSameRecord) {
  const InstallRecord asValues = Recorded(Kept::Values);
  ASSERT_EQ(asValues.members.size(), 2u);
  EXPECT_FALSE(asValues.members[0].applied.empty());
  for (const Kept kept : {Kept::Compact, Kept::CompactLines}) {
    const InstallRecord compact = Recorded(kept);
    ASSERT_EQ(compact.members.size(), 2u);
    EXPECT_TRUE(compact.members[0].applied.empty());
    EXPECT_TRUE(compact.members[0].edits.empty());
    EXPECT_EQ(RecordText(compact), RecordText(asValues));
    // Read back, the text gives the applies and edits themselves.
    const InstallRecord read = ParseRecord(RecordText(compact), "P.ini.record");
    ASSERT_EQ(read.members.size(), asValues.members.size());
    for (std::size_t i = 0; i < read.members.size(); ++i) {
      EXPECT_EQ(read.members[i].applied, asValues.members[i].applied) << i;
      EXPECT_EQ(read.members[i].edits.size(), asValues.members[i].edits.size()) << i;
    }
    // Made edits of their own, and their applies lines, they still write the same text.
    InstallRecord owned = compact;
    for (auto& m : owned.members) m.OwnCompact();
    EXPECT_FALSE(owned.members[0].compact);
    EXPECT_EQ(owned.members[0].edits.size(), asValues.members[0].edits.size());
    EXPECT_EQ(RecordText(owned), RecordText(asValues));
  }
}

// Which package changed a thing before is noted alike in either form, and written.
TEST(RecordingEdits, CompactEditsTakeTheirOwnersFromTheRecordsBelow) {
  InstallRecord below = ParseRecord(RecordText(Recorded(Kept::Values)), "P.ini.record");
  below.package = "Below.ini";
  InstallRecord asValues = Recorded(Kept::Values);
  InstallRecord compact = Recorded(Kept::CompactLines);
  asValues.package = compact.package = "Top.ini";
  const std::vector<InstallRecord> installed = {below};
  const auto valueOverlaps = NoteTakeOvers(asValues, installed);
  EXPECT_FALSE(valueOverlaps.empty());
  EXPECT_EQ(NoteTakeOvers(compact, installed), valueOverlaps);
  EXPECT_EQ(RecordText(compact), RecordText(asValues));
  EXPECT_NE(RecordText(compact).find("\tBelow.ini\n"), std::string::npos);
}

}  // namespace
}  // namespace orvane::test
