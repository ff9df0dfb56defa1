// The index of the install records: written with them, read back as they say, and
// made anew from them whenever it is missing, damaged or no longer matches them.
#include "record/record_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/error.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

InstallRecord Record(const std::string& name, const std::string& value) {
  InstallRecord r;
  r.package = name;
  r.assets.push_back({RecordedAsset::Source::Shipped, "x.pkg", false, "", 4, 0x1234, ""});
  RecordedMember m{"config\\coalesced.ini", "mk9game.ini", 10, 1, 12, 2, "", {}, {}, {}};
  m.hunks.push_back({3, "k=g\r\n", "k=" + value + "\r\n"});
  m.applied.push_back({RecordedApply::What::Edit, {"mk9game.ini", "S", "k", value, "1"}});
  m.edits.push_back({RecordedEdit::Kind::Key, "S", "k", value, RecordedEdit::Before::Held,
                     "g\t%\xff", ""});
  r.members.push_back(m);
  return r;
}

// The summaries as text, one record each: what the index must give.
std::vector<std::string> Texts(const std::vector<InstallRecord>& records) {
  std::vector<std::string> texts;
  for (const auto& r : records) texts.push_back(RecordText(SummaryOf(r)));
  return texts;
}

class RecordIndexTest : public ::testing::Test {
 protected:
  RecordIndexTest() {
    fs::create_directories(dir.path() / "dlc");
    RecordIndex index = RecordIndex::Load(game);
    Transaction tx(game, {"installation", "A.ini"});
    for (const char* name : {"B.ini", "A.ini", "c.ini"}) index.Put(tx, Record(name, name), "r");
    index.Stage(tx);
    tx.Commit();
    // As the next action leaves it: with the stamps of the record files.
    Transaction next(game, {"installation", "D.ini"});
    RecordIndex::Load(game).Stage(next);
    next.Commit();
  }
  fs::path State() const { return dir.path() / "dlc" / ".orvane"; }
  fs::path IndexFile() const { return State() / "records.index"; }

  TempDir dir;
  GameFolder game{dir.path()};
};

TEST_F(RecordIndexTest, IsWrittenWithTheRecordsAndSaysWhatTheySay) {
  ASSERT_TRUE(fs::exists(IndexFile()));
  const RecordIndex index = RecordIndex::Load(game);
  EXPECT_EQ(Texts(index.Summaries()), Texts(ReadAllRecords(game)));
  ASSERT_EQ(index.Summaries().size(), 3u);
  EXPECT_EQ(index.Summaries()[0].package, "A.ini");  // in the order of the record files
  EXPECT_TRUE(index.Summaries()[0].members[0].hunks.empty());
  // The whole record, hunks and apply lines too, in any letter case.
  const auto whole = index.Whole("a.INI");
  ASSERT_TRUE(whole);
  EXPECT_EQ(RecordText(*whole), RecordText(Record("A.ini", "A.ini")));
  EXPECT_FALSE(index.Whole("D.ini"));
}

TEST_F(RecordIndexTest, FollowsTheRecordsItDropsAndPuts) {
  RecordIndex index = RecordIndex::Load(game);
  Transaction tx(game, {"removal", "B.ini"});
  index.Drop(tx, "B.ini", "r");
  index.Put(tx, Record("A.ini", "new"), "r");
  // Until the commit the record put is the one it gives whole: as staged, or as planned.
  ASSERT_TRUE(index.Whole("A.ini"));
  EXPECT_EQ(RecordText(*index.Whole("A.ini")), RecordText(Record("A.ini", "new")));
  {
    RecordIndex planned = RecordIndex::Load(game);
    Transaction plan(game, {"installation", "A.ini"}, Transaction::Mode::PlanOnly);
    planned.Put(plan, Record("A.ini", "planned"), "r");
    ASSERT_TRUE(planned.Whole("A.ini"));
    EXPECT_EQ(RecordText(*planned.Whole("A.ini")), RecordText(Record("A.ini", "planned")));
  }
  index.Stage(tx);
  tx.Commit();
  EXPECT_FALSE(fs::exists(State() / "B.ini.record"));
  EXPECT_EQ(Texts(RecordIndex::Load(game).Summaries()), Texts(ReadAllRecords(game)));
  EXPECT_EQ(RecordIndex::Load(game).Summaries()[0].members[0].edits[0].value, "new");
}

// A record whose edits an install kept compact is written as the same record of owned
// edits is, and its summary holds them as edits of their own.
TEST_F(RecordIndexTest, TakesARecordKeptCompact) {
  InstallRecord compact = Record("E.ini", "e");
  RecordedMember& m = compact.members[0];
  auto line = std::make_shared<const std::string>("mk9game.ini|S|k|e|1");
  m.applied.clear();
  m.edits.clear();
  m.compact.emplace(line);
  m.compact->AddLine(RecordedApply::What::Edit, *line, RecordedEdit::Kind::Key,
                     RecordedEdit::Before::Held, "g\t%\xff");
  line.reset();  // the record keeps the text
  RecordIndex index = RecordIndex::Load(game);
  Transaction tx(game, {"installation", "E.ini"});
  index.Put(tx, std::move(compact), "r");
  index.Stage(tx);
  const InstallRecord* summary = nullptr;
  for (const auto& r : index.Summaries()) {
    if (r.package == "E.ini") summary = &r;
  }
  ASSERT_NE(summary, nullptr);
  EXPECT_FALSE(summary->members[0].compact);
  ASSERT_EQ(summary->members[0].edits.size(), 1u);
  EXPECT_EQ(summary->members[0].edits[0].old, "g\t%\xff");
  tx.Commit();
  EXPECT_EQ(ReadBytes(State() / "E.ini.record"), RecordText(Record("E.ini", "e")));
  EXPECT_EQ(Texts(RecordIndex::Load(game).Summaries()), Texts(ReadAllRecords(game)));
}

// Whatever became of the index or of the records behind its back, it says what the
// records say.
TEST_F(RecordIndexTest, IsMadeAnewWhereItDoesNotMatchTheRecords) {
  const std::string good = ReadBytes(IndexFile());
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"missing", [&] { fs::remove(IndexFile()); }},
      {"not an index", [&] { WriteBytes(IndexFile(), "orvane record index 9\nend\n"); }},
      {"cut short", [&] { WriteBytes(IndexFile(), good.substr(0, good.size() / 2)); }},
      {"a damaged escape", [&] { WriteBytes(IndexFile(), ReplaceAll(good, "%FF", "%F")); }},
      {"a record changed",
       [&] { WriteBytes(State() / "A.ini.record", RecordText(Record("A.ini", "other"))); }},
      {"a record of the same size changed",
       [&] { WriteBytes(State() / "A.ini.record", RecordText(Record("A.ini", "a.ini"))); }},
      {"a record added", [&] { WriteBytes(State() / "D.ini.record", RecordText(Record("D.ini", "d"))); }},
      {"a record gone", [&] { fs::remove(State() / "c.ini.record"); }},
      {"a record renamed", [&] { fs::rename(State() / "c.ini.record", State() / "E.ini.record"); }},
      {"a claim for another package",
       [&] { WriteBytes(IndexFile(), ReplaceAll(good, "package\tB.ini\n", "package\tZ.ini\n")); }},
      {"a claim without its package",
       [&] { WriteBytes(IndexFile(), ReplaceAll(good, "package\tB.ini\n", "")); }},
      {"two claims for one file",
       [&] { WriteBytes(IndexFile(), ReplaceAll(good, "file\tB.ini", "file\tA.ini")); }},
      {"a hunk in a claim",
       [&] { WriteBytes(IndexFile(), ReplaceAll(good, "package\tB.ini\n", "package\tB.ini\nhunk\t0\ta\tb\n")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(IndexFile(), good);
    for (const char* name : {"A.ini", "B.ini", "c.ini"})
      WriteBytes(State() / (std::string(name) + ".record"), RecordText(Record(name, name)));
    fs::remove(State() / "D.ini.record");
    fs::remove(State() / "E.ini.record");
    c.change();
    // A record file named after another package than its own is refused either way.
    std::optional<std::vector<std::string>> records;
    try {
      records = Texts(ReadAllRecords(game));
    } catch (const Error&) {
    }
    if (records) {
      EXPECT_EQ(Texts(RecordIndex::Load(game).Summaries()), *records);
    } else {
      EXPECT_THROW(RecordIndex::Load(game), Error);
    }
  }
}

}  // namespace
}  // namespace orvane::test
