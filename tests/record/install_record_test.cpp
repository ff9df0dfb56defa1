/*
 * Checks the text form of install records, the hunks that turn installed bytes back into the
 * earlier ones, the search for the package that owns a thing, and the checksum. Sample builds a
 * record around one piece of text; RecordText writes it, ParseRecord reads it, and ExpectSame
 * compares the two. The same written text, damaged in one place at a time, has to be refused with
 * an Error. The hunk tests go from DiffBytes to UndoHunks and UndoHunkPieces, which must agree on
 * the bytes they restore.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "platform/error.h"
#include "record/install_record.h"

namespace orvane::test {
namespace {

using namespace std::string_literals;

// Bytes that a line-per-thing text must carry: separators, line ends, the escape
// character, NUL, bytes above 127, blanks at the ends, an empty value.
const std::vector<std::string> kAwkward = {
    "",           "plain",        " blanks at both ends ", "tab\there", "cr\rlf\n", "100% and %25",
    "nul\0byte"s, "\xff\x80\x7f", "back\\slash",           "from",      "=1|2"};

// Puts the text into names, values, hunks and applied steps alike, so a field that is not escaped
// fails to read back. The refusal test searches the written form of Sample("x") for exact pieces,
// so a change to these values may need a change there.
InstallRecord Sample(const std::string& text) {
  InstallRecord r;
  r.package = "Pack " + text + ".ini";
  // The path of a kept copy has to be the backup folder, the package and the asset's name: for "x"
  // it is "dlc\backup\Pack x.ini\sub\x". ParseRecord refuses other places, so the path is built
  // from the same parts as the name.
  r.assets.push_back({RecordedAsset::Source::Patched, "sub\\" + text, true,
                      "dlc\\backup\\" + r.package + "\\sub\\" + text, 12345, 0xdeadbeef,
                      "Other" + text});
  // An asset with nothing kept has no path, size or checksum. The added "x" keeps its name from
  // being empty when the text is.
  r.assets.push_back({RecordedAsset::Source::Shipped, text + "x", false, "", 0, 0, ""});
  RecordedMember m;
  m.archive = "config\\coalesced.ini";
  m.member = "mk9game.ini";
  m.sizeBefore = 1;
  m.crcBefore = 2;
  m.sizeAfter = 3;
  // The largest 32-bit value, which a signed or narrower number would not carry through the text.
  m.crcAfter = 0xffffffff;
  m.from = text;
  m.hunks.push_back({7, text, "after" + text});
  using K = RecordedEdit::Kind;
  using B = RecordedEdit::Before;
  // Pairs the kinds of edit with different states before the install. The old value, next to last,
  // is filled only where the state is Held; in the other states there is none to put back.
  m.edits = {
      {K::Key, text, "k" + text, text, B::Held, text, text},
      {K::Key, "S", "K", text, B::Absent, "", ""},
      {K::Key, "S", "K", "v", B::NewSection, "", "A.ini"},
      {K::Line, text, text, text, B::Added, "", text},
      {K::Line, "S", "K", "V", B::Present, "", ""},
      {K::Line, "S", "K", "V", B::NewSection, "", ""},
      {K::Section, text, "", "", B::Added, "", ""},
      {K::Section, "S", "", "", B::Present, "", text},
      {K::Placeholder, text, "", "", B::Added, "", ""},
      {K::ContentId, "Player.DownloadContentID", text, "1002", B::Added, "", ""},
      {K::ContentId, "Player.DownloadContentID", text, "", B::Held, text, text},
  };
  using W = RecordedApply::What;
  // The number of fields depends on the step: five for Edit, six for Anchored, one for ContentId,
  // one or more for Sections. The first field of an Edit names the member it stands under, in any
  // case, so "MK9GAME.INI" is accepted here while "other.ini" is refused further down.
  m.applied = {
      {W::Edit, {"mk9game.ini", text, "k" + text, text, "1"}},
      {W::Edit, {"MK9GAME.INI", "S", "K", "V", ""}},
      {W::Anchored, {"mk9game.ini", "S", "K", text, "A", "2"}},
      {W::Sections, {text}},
      {W::Sections, {"A", text, "B"}},
      {W::ContentId, {text}},
  };
  r.members.push_back(m);
  return r;
}

// Equal text alone would not do: a field that RecordText left out would be missing from both
// texts. The fields are therefore compared one by one as well.
void ExpectSame(const InstallRecord& a, const InstallRecord& b) {
  EXPECT_EQ(RecordText(a), RecordText(b));
  ASSERT_EQ(a.assets.size(), b.assets.size());
  for (std::size_t i = 0; i < a.assets.size(); ++i) {
    EXPECT_EQ(a.assets[i].name, b.assets[i].name);
    EXPECT_EQ(a.assets[i].kept, b.assets[i].kept);
    EXPECT_EQ(a.assets[i].from, b.assets[i].from);
    EXPECT_EQ(a.assets[i].crc, b.assets[i].crc);
  }
  ASSERT_EQ(a.members.size(), b.members.size());
  // Only the first member is compared, and its first hunk, so both records need at least one of
  // each. Equal sizes do not ensure that: two empty lists would pass the check above and then be
  // read out of range.
  const auto &ma = a.members[0], &mb = b.members[0];
  EXPECT_EQ(ma.crcAfter, mb.crcAfter);
  EXPECT_EQ(ma.hunks[0].before, mb.hunks[0].before);
  ASSERT_EQ(ma.edits.size(), mb.edits.size());
  for (std::size_t i = 0; i < ma.edits.size(); ++i) {
    const auto &ea = ma.edits[i], &eb = mb.edits[i];
    EXPECT_EQ(ea.kind, eb.kind) << i;
    EXPECT_EQ(ea.section, eb.section) << i;
    EXPECT_EQ(ea.key, eb.key) << i;
    EXPECT_EQ(ea.value, eb.value) << i;
    EXPECT_EQ(ea.before, eb.before) << i;
    EXPECT_EQ(ea.old, eb.old) << i;
    EXPECT_EQ(ea.from, eb.from) << i;
  }
  EXPECT_EQ(ma.applied, mb.applied);
}

TEST(InstallRecordText, EveryByteOfEveryFieldReadsBack) {
  for (const auto& text : kAwkward) {
    const InstallRecord record = Sample(text);
    const std::string written = RecordText(record);
    // One line per thing, nothing outside printable ASCII but the line ends.
    for (char c : written) {
      // Where char is signed, the byte ff would count as -1. The cast gives 255, so the range
      // check and the printed number are right.
      const auto u = static_cast<unsigned char>(c);
      // A tab is allowed because it separates fields, so a tab left unescaped inside a value
      // passes here. It shows up in the next step, when the line splits into the wrong fields.
      EXPECT_TRUE(c == '\n' || c == '\t' || (u >= 0x20 && u < 0x7f)) << int(u);
    }
    ExpectSame(ParseRecord(written, "r"), record);
  }
}

TEST(InstallRecordText, IsReadableByAPerson) {
  InstallRecord r;
  r.package = "Announcer.ini";
  RecordedMember m{"config\\coalesced.ini", "mk9game.ini", 10, 12, 1, 2, "", {}, {}, {}};
  m.edits.push_back({RecordedEdit::Kind::Key, "Announcer", "Voice", "announcer_x",
                     RecordedEdit::Before::Held, "announcer_default", ""});
  r.members.push_back(m);
  // The order is kind, section, key, value, state before, old value, and the package it was taken
  // over from. That last field is empty here but still has its tab, so the line ends in a tab and
  // a line break.
  EXPECT_NE(RecordText(r).find("key\tAnnouncer\tVoice\tannouncer_x\theld\tannouncer_default\t\n"),
            std::string::npos)
      << RecordText(r);
  EXPECT_TRUE(RecordText(r).starts_with("orvane install record 2\n"));
}

// Records written before the "apply" lines are read as they were written: their
// members come off edit by edit.
TEST(InstallRecordText, RecordsOfTheFirstVersionAreRead) {
  // In a hunk %0D%0A stands for CR LF, so a line end inside a value does not end the record's
  // line. The member line also ends in a tab, for its empty last field.
  const std::string text =
      "orvane install record 1\n# comment\npackage\tOld.ini\n"
      "member\tconfig\\coalesced.ini\ta.ini\t5\t00000001\t9\t00000002\t\n"
      "hunk\t0\tk=1%0D%0A\tk=2%0D%0A\n"
      "key\tS\tk\t2\theld\t1\t\nend\n";
  const InstallRecord r = ParseRecord(text, "r");
  EXPECT_EQ(r.package, "Old.ini");
  ASSERT_EQ(r.members.size(), 1u);
  EXPECT_TRUE(r.members[0].applied.empty());
  ASSERT_EQ(r.members[0].edits.size(), 1u);
  EXPECT_EQ(r.members[0].edits[0].old, "1");
  // "apply" is no line of the first version.
  EXPECT_THROW(ParseRecord(ReplaceAll(text, "end\n", "apply\tid\tX\nend\n"), "r"), Error);
}

TEST(InstallRecordText, DamagedOrForeignTextIsRefused) {
  // Every ReplaceAll below has to find its text in this record. If one no longer does, the good
  // text comes back unchanged, ParseRecord accepts it and the case fails, which points to the
  // outdated search text. Lines put in before "end" fall under the record's only member.
  const std::string good = RecordText(Sample("x"));
  const std::string cases[] = {
      "",
      "orvane install record 3\npackage\tA.ini\nend\n",
      good.substr(0, good.size() - 4),                                   // no end
      ReplaceAll(good, "package\tPack x.ini", "package\tPack %G1.ini"),  // bad escape
      ReplaceAll(good, "\tshipped\t", "\tstolen\t"),
      ReplaceAll(good, "hunk\t7\t", "hunk\tseven\t"),
      good + "key\tS\n",
      "orvane install record 1\nkey\tS\tK\tV\tabsent\t\t\npackage\tA.ini\nend\n",  // no member
      good + "trailing\n",
      ReplaceAll(good, "apply\tid\t", "apply\tpaint\t"),
      ReplaceAll(good, "end\n", "apply\tedit\tmk9game.ini\tS\tK\nend\n"),  // three fields
      ReplaceAll(good, "end\n", "apply\tanchored\tmk9game.ini\tS\tK\tV\t2\nend\n"),
      ReplaceAll(good, "end\n", "apply\tedit\tother.ini\tS\tK\tV\t1\nend\n"),  // not its member
      ReplaceAll(good, "end\n", "apply\tid\tA\tB\nend\n"),
      "orvane install record 2\napply\tid\tA\npackage\tA.ini\nend\n",  // no member
      // Kept copies elsewhere than the program keeps them, and an asset before the
      // package that says where.
      ReplaceAll(good, "dlc\\backup\\Pack x.ini\\sub\\x", "config\\coalesced.ini"),
      ReplaceAll(good, "dlc\\backup\\Pack x.ini\\sub\\x", "dlc\\backup\\Other.ini\\sub\\x"),
      ReplaceAll(good, "dlc\\backup\\Pack x.ini\\sub\\x", "dlc\\backup\\Pack x.ini\\x"),
      "orvane install record 2\nasset\tshipped\tx\t0\t00000000\tcreated\t\t\npackage\tA.ini\nend\n",
  };
  for (const auto& text : cases) {
    EXPECT_THROW(ParseRecord(text, "r"), Error) << text;
  }
}

TEST(InstallRecordHunks, UndoGivesTheBytesBeforeBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"", "a=1\r\n"},
      {"a=1\r\n", ""},
      {"[S]\r\na=1\r\nb=2\r\n", "[S]\r\na=1\r\nk=v\r\nb=2\r\n"},
      {"[S]\r\na=1\r\n\r\n[T]\r\nb=2", "[S]\r\na=9\r\n\r\n[T]\r\nb=2\r\nc=3\r\n"},
      {"x\r\n\r\n\r\ny\r\n\r\n", "x\r\n\r\nnew\r\n\r\ny\r\n\r\n\r\n"},
      {"no line end", "no line end\r\nnext\0\0"s},
      {"cr\rcr\r", "cr\rmid\rcr\r"},
      {"1=1\r\n1=1\r\n1=1\r\n", "1=1\r\n2=2\r\n1=1\r\n"},
      // One side much longer, with lines of the other among its own.
      {"[S]\r\nx\r\nz\0\0"s, "[S]\r\ny\r\nx\r\ny\r\nx\r\nk=1\r\nz\r\nk=2\0\0"s},
      {"[S]\r\ny\r\nx\r\ny\r\nx\r\nk=1\r\nz\r\nk=2\0\0"s, "[S]\r\nx\r\nz\0\0"s},
  };
  for (const auto& [before, after] : cases) {
    // Hunks are made from the earlier bytes to the later ones, but undoing starts from the later
    // ones. The pairs include empty sides, repeated lines, lone CRs and endings of two NULs, where
    // matching lines is easiest to get wrong.
    const auto hunks = DiffBytes(before, after);
    EXPECT_EQ(UndoHunks(after, hunks), before) << before << " -> " << after;
    // Only the pair of empty texts gets here; no change must mean no hunks, not a hunk with two
    // empty sides.
    if (before == after) {
      EXPECT_TRUE(hunks.empty());
    }
    // The pieces, moved away from where they were made, join into the same bytes.
    auto made = UndoHunkPieces(after, hunks);
    ASSERT_TRUE(made.has_value());
    // The move has to come before the joining: pieces that depended on the place of the first
    // object would still join correctly if they were read before it moved.
    const UndonePieces pieces = std::move(*made);
    std::string joined;
    for (const auto piece : pieces.pieces) joined += piece;
    EXPECT_EQ(joined, before);
    // The size is given apart from the pieces, so it is checked on its own against the length they
    // join to.
    EXPECT_EQ(pieces.size, before.size());
  }
  // Bytes that are not what the install left are not taken for them.
  const auto hunks = DiffBytes("a=1\r\n", "a=2\r\n");
  // The hunk expects "a=2" where the bytes now hold "a=3". Undoing must give no result then, since
  // putting "a=1" back would silently drop a later change.
  EXPECT_EQ(UndoHunks("a=3\r\n", hunks), std::nullopt);
  EXPECT_FALSE(UndoHunkPieces("a=3\r\n", hunks).has_value());
}

// Lines added at the end, where the last line of the stored bytes ends in 00 00: the
// last line becomes the added lines, in one hunk.
TEST(InstallRecordHunks, AnAppendAtTheEndIsOneHunk) {
  // The added "a=1" repeats a line that stands before z. Pairing the old line with the added one
  // would also be a valid difference, but would take two hunks: one before the pair and one after
  // it.
  const std::string before = "[S]\r\na=1\r\nz\0\0"s;
  const std::string after = "[S]\r\na=1\r\nz\r\na=1\r\nk=2\0\0"s;
  const auto hunks = DiffBytes(before, after);
  ASSERT_EQ(hunks.size(), 1u);
  // "[S]" and "a=1" with their line ends take 5 bytes each, so the last line starts at 10. Whole
  // lines are replaced: z is on both sides of the hunk although it did not change.
  EXPECT_EQ(hunks[0].offset, 10u);
  EXPECT_EQ(hunks[0].before, "z\0\0"s);
  EXPECT_EQ(hunks[0].after, "z\r\na=1\r\nk=2\0\0"s);
}

TEST(InstallRecordHunks, AnEditFarDownKeepsTheRecordSmall) {
  std::string before;
  for (int i = 0; i < 5000; ++i)
    before += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  std::string after = before;
  // Both places are found by their text, so the first change cannot shift the second to a wrong
  // offset.
  after.insert(after.find("Key4000="), "Added=1\r\n");
  after.replace(after.find("Key10=10"), 8, "Key10=ten");
  const auto hunks = DiffBytes(before, after);
  std::size_t bytes = 0;
  for (const auto& h : hunks) bytes += h.before.size() + h.after.size();
  // Whole lines make 30 bytes: 9 for the added line, and 10 and 11 for the old and new Key10
  // lines. One hunk reaching from the first change to the second would hold almost 4000 lines
  // twice and go far over the limit.
  EXPECT_LT(bytes, 64u);
  EXPECT_EQ(UndoHunks(after, hunks), before);
}

TEST(InstallRecordOwners, TheLastPackageOfAChainOwnsTheThing) {
  // Each record claims the same asset and the same key; only the package and the one it took them
  // over from differ. What OwnersOf returns therefore depends on that link alone.
  auto record = [](std::string package, std::string from) {
    InstallRecord r;
    r.package = package;
    r.assets.push_back({RecordedAsset::Source::Shipped, "x.pkg", true, "k", 1, 1, from});
    RecordedMember m{"config\\coalesced.ini", "mk9game.ini", 0, 0, 0, 0, from, {}, {}, {}};
    m.edits.push_back(
        {RecordedEdit::Kind::Key, "S", "K", package, RecordedEdit::Before::Held, "old", from});
    r.members.push_back(m);
    return r;
  };
  const std::vector<InstallRecord> records = {record("A.ini", ""), record("B.ini", "A.ini")};
  // The name is found without regard to case. Both records hold the asset, but B.ini took it over
  // from A.ini, so one line comes back and not two.
  const auto asset = OwnersOf(records, "X.PKG");
  ASSERT_EQ(asset.size(), 1u);
  EXPECT_TRUE(asset[0].starts_with("B.ini\tasset\tx.pkg")) << asset[0];
  // A key is asked for as archive, member, section and key with colons between them. The archive
  // goes by its file name, without the "config" folder that the record stores.
  const auto key = OwnersOf(records, "coalesced.ini:MK9GAME.INI:s:k");
  ASSERT_EQ(key.size(), 1u);
  EXPECT_TRUE(key[0].starts_with("B.ini\tkey\t")) << key[0];
  EXPECT_NE(key[0].find("taken over from A.ini"), std::string::npos) << key[0];
  EXPECT_TRUE(OwnersOf(records, "coalesced.ini:mk9game.ini:S:Other").empty());
  // With the first record alone nothing has taken the asset over, so A.ini owns it again.
  EXPECT_TRUE(OwnersOf({records[0]}, "x.pkg")[0].starts_with("A.ini\t"));
}

TEST(InstallRecordCrc, IsZlibsCrc32) {
  EXPECT_EQ(Crc32(""), 0u);
  // The usual check value for this CRC: a wrong polynomial, bit order or final inversion gives
  // another number, while the empty input alone would let some of these pass.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

}  // namespace
}  // namespace orvane::test
