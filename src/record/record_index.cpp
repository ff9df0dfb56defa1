#include "record/record_index.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "platform/error.h"

namespace orvane {
namespace {

constexpr std::string_view kIndexName = "records.index";
constexpr std::string_view kIndexHeader = "orvane record index 1";
constexpr std::string_view kIndexExplanation =
    "# Made from the install records and checked against them; \"file\" starts a record: "
    "its file name, size, CRC-32 and stamp.";
// Longer than any file system's step of stamps (FAT keeps 2 s).
constexpr std::uint64_t kStampMargin = 3'000'000'000;

std::optional<std::uint32_t> ParseHex32(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t n = 0;
  for (const char c : text) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    n = n * 16 + static_cast<std::uint32_t>(d);
  }
  return n;
}

bool IsRecordFile(const FolderEntry& entry) {
  return entry.kind == EntryKind::File && entry.name.size() > kRecordSuffix.size() &&
         entry.name.ends_with(kRecordSuffix);
}

// What an index file says: by record file name, its size, CRC and summary.
struct Claim {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint64_t stamp = 0;  // as the folder listed the file; 0 when not known
  InstallRecord summary;
  std::string lines;  // the summary's lines as the index holds them
};

// The claims of the index text; nullopt when any of it is damaged, so that nothing of
// a damaged index is used.
std::optional<std::map<std::string, Claim>> ParseIndex(std::string_view text) {
  const auto lines = SplitKeepingEmpty(text, '\n');
  if (lines.empty() || lines.front() != kIndexHeader) return std::nullopt;
  std::map<std::string, Claim> claims;
  Claim* current = nullptr;
  bool ended = false;
  auto close = [&] { return !current || !current->summary.package.empty(); };
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (ended) {
      if (!line.empty()) return std::nullopt;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    if (line == "end") {
      if (!close()) return std::nullopt;
      ended = true;
      continue;
    }
    auto fields = RecordFields(line);
    if (!fields) return std::nullopt;
    if ((*fields)[0] == "file") {
      if (fields->size() != 5 || !close()) return std::nullopt;
      const auto number = [](const std::string& text) {
        return text.size() <= 20 ? ParseDigits(text) : std::nullopt;
      };
      const auto size = number((*fields)[2]);
      const auto crc = ParseHex32((*fields)[3]);
      const auto stamp = number((*fields)[4]);
      if (!size || !crc || !stamp) return std::nullopt;
      auto [it, fresh] = claims.try_emplace((*fields)[1]);
      if (!fresh) return std::nullopt;
      it->second.size = *size;
      it->second.crc = *crc;
      it->second.stamp = *stamp;
      current = &it->second;
      continue;
    }
    // The first line of a record names its package, and only that line does.
    if (!current || (((*fields)[0] == "package") != current->summary.package.empty()) ||
        !TakeSummaryLine(current->summary, *fields)) {
      return std::nullopt;
    }
    current->lines += line + "\n";
  }
  if (!ended) return std::nullopt;
  return claims;
}

Path IndexPath(const GameFolder& game) { return game.StateEntry(kIndexName); }

}  // namespace

InstallRecord SummaryOf(InstallRecord record) {
  for (auto& m : record.members) {
    // Their room too: a summary outlives the long record it came from.
    std::vector<RecordedHunk>().swap(m.hunks);
    std::vector<RecordedApply>().swap(m.applied);
    std::string().swap(m.appliedLines);
    if (m.compact) m.compact->DropApplies();
  }
  return record;
}

const std::vector<InstallRecord>& RecordIndex::Summaries() const {
  for (auto& r : summaries_) {
    for (auto& m : r.members) m.OwnCompact();
  }
  return summaries_;
}

RecordIndex RecordIndex::Load(const GameFolder& game) {
  RecordIndex index;
  index.game_ = game;
  const Path folder = game.StateFolder();
  if (!FolderExists(folder)) return index;
  std::optional<std::map<std::string, Claim>> claims;
  std::uint64_t written = 0;  // the index file's stamp
  const auto entries = ListEntries(folder);
  for (const auto& entry : entries) {
    if (entry.kind == EntryKind::File && entry.name == kIndexName) {
      claims = ParseIndex(ReadFile(IndexPath(game)));
      written = entry.stamp;
    }
  }
  for (const auto& entry : entries) {
    if (!IsRecordFile(entry)) continue;
    Entry e{entry.name, entry.size, 0, entry.stamp, std::nullopt, std::nullopt, {}};
    const auto claim = claims ? claims->find(entry.name) : std::map<std::string, Claim>::iterator();
    const bool claimed =
        claims && claim != claims->end() &&
        EqualsIgnoringCase(claim->second.summary.package + std::string(kRecordSuffix), entry.name);
    // A claim holds for the file it was made from: one the listing shows unchanged
    // since, or else one of the same bytes. A stamp is taken as unchanged only when
    // it lies well before the index was written, since file systems keep stamps
    // coarsely: a file changed just after it was read could keep its stamp.
    bool holds = claimed && claim->second.stamp != 0 && claim->second.stamp == entry.stamp &&
                 claim->second.size == entry.size && claim->second.stamp < written &&
                 written - claim->second.stamp > kStampMargin;
    std::string bytes;
    if (holds) {
      e.crc = claim->second.crc;
    } else {
      bytes = ReadFile(game.StateEntry(entry.name));
      e.size = bytes.size();
      e.crc = Crc32(bytes);
      holds = claimed && claim->second.size == e.size && claim->second.crc == e.crc;
    }
    if (holds) {
      e.lines = std::move(claim->second.lines);
      index.summaries_.push_back(std::move(claim->second.summary));
    } else {
      index.summaries_.push_back(SummaryOf(ParseRecordFile(bytes, game.StateEntry(entry.name))));
    }
    index.entries_.push_back(std::move(e));
  }
  return index;
}

std::size_t RecordIndex::Find(std::string_view package) const {
  const std::string file = std::string(package) + std::string(kRecordSuffix);
  std::size_t found = std::string::npos;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].file == file) return i;
    // As SafeJoin takes a name in another letter case: the first in the folder's order.
    if (found == std::string::npos && EqualsIgnoringCase(entries_[i].file, file)) found = i;
  }
  return found;
}

std::optional<InstallRecord> RecordIndex::Whole(std::string_view package) const {
  const std::size_t i = Find(package);
  if (i == std::string::npos) return std::nullopt;
  if (entries_[i].staged) return ParseRecordFile(*entries_[i].staged, entries_[i].file);
  if (entries_[i].stagedFile) {
    return ParseRecordFile(ReadFile(*entries_[i].stagedFile), entries_[i].file);
  }
  const Path path = game_.StateEntry(entries_[i].file);
  return ParseRecordFile(ReadFile(path), path);
}

void RecordIndex::Set(Entry entry, InstallRecord summary) {
  std::size_t at = 0;
  while (at < entries_.size() && entries_[at].file != entry.file &&
         NameLess(entries_[at].file, entry.file)) {
    ++at;
  }
  if (at < entries_.size() && entries_[at].file == entry.file) {
    entries_[at] = std::move(entry);
    summaries_[at] = std::move(summary);
    return;
  }
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  summaries_.insert(summaries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(summary));
}

std::optional<Path> RecordIndex::PathOf(std::string_view package) const {
  const std::string file = std::string(package) + std::string(kRecordSuffix);
  if (package.empty() || package.find_first_of("\\/") != std::string_view::npos ||
      !IsSafeName(file)) {
    return std::nullopt;
  }
  // The listing gives the stored name of a record file in any letter case, as
  // RecordPath would find it, without a search of the folder.
  const std::size_t i = Find(package);
  return game_.StateEntry(i == std::string::npos ? file : entries_[i].file);
}

namespace {

// Whether the file's bytes are the record's text, compared piece by piece as the text
// is made.
bool FileHoldsRecord(const Path& file, const InstallRecord& record) {
  const std::string held = ReadFile(file);
  std::size_t at = 0;
  bool same = true;
  WriteRecordText(record, [&](std::string_view piece) {
    if (same && held.compare(at, piece.size(), piece) == 0 && held.size() - at >= piece.size()) {
      at += piece.size();
    } else {
      same = false;
    }
  });
  return same && at == held.size();
}

}  // namespace

void RecordIndex::Put(Transaction& tx, InstallRecord record, std::string note) {
  const auto path = PathOf(record.package);
  if (!path) throw Error("No install record can be kept for " + Quoted(record.package) + ".");
  const std::size_t i = Find(record.package);
  if (i != std::string::npos && !entries_[i].staged && !entries_[i].stagedFile &&
      FileExists(*path) && FileHoldsRecord(*path, record)) {
    return;  // the file holds it already
  }
  Entry entry{PathToBytes(path->filename()), 0, 0, 0, std::nullopt, std::nullopt, std::nullopt};
  // A long record goes to its staged file line by line, never whole in memory; a plan
  // stages nothing and keeps the text for Whole.
  if (tx.PlanOnly()) {
    std::string text = RecordText(record);
    entry.size = text.size();
    entry.crc = Crc32(text);
    tx.Replace(tx.Stage(text), *path, std::move(note));
    entry.staged = std::move(text);
  } else {
    Transaction::Sum sum;
    const Path staged =
        tx.Stage([&](const ByteSink& sink) { WriteRecordText(record, sink); }, &sum);
    entry.size = sum.size;
    entry.crc = sum.crc;
    entry.stagedFile = staged;
    tx.Replace(staged, *path, std::move(note));
  }
  Set(std::move(entry), SummaryOf(std::move(record)));
}

void RecordIndex::Drop(Transaction& tx, std::string_view package, std::string note) {
  const std::size_t i = Find(package);
  if (i == std::string::npos) return;
  if (const auto path = PathOf(package); path && FileExists(*path)) tx.Delete(*path, std::move(note));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  summaries_.erase(summaries_.begin() + static_cast<std::ptrdiff_t>(i));
}

void RecordIndex::Stage(Transaction& tx) const {
  tx.Replace(tx.Stage([&](const ByteSink& sink) { WriteText(sink); }), IndexPath(tx.Game()),
             "the index of the install records");
}

std::string RecordIndex::Text() const {
  std::string text;
  WriteText([&](std::string_view bytes) { text += bytes; });
  return text;
}

void RecordIndex::WriteText(const ByteSink& sink) const {
  sink(kIndexHeader);
  sink("\n");
  sink(kIndexExplanation);
  sink("\n");
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    sink(RecordLine(
        {"file", e.file, std::to_string(e.size), Hex32(e.crc), std::to_string(e.stamp)}));
    if (e.lines) {
      sink(*e.lines);
    } else {
      WriteRecordLines(summaries_[i], false, sink);
    }
  }
  sink("end\n");
}

}  // namespace orvane
