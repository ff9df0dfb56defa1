#include "record/record_index.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/text.h"
#include "platform/error.h"

namespace orvane {
namespace {

constexpr std::string_view kIndexName = "records.index";
constexpr std::string_view kHeader = "orvane record index 1";
constexpr std::string_view kExplanation =
    "# Made from the install records and checked against them; \"file\" starts a record: "
    "its file name, size and CRC-32.";
constexpr std::string_view kSuffix = ".record";

std::string Hex32(std::uint32_t value) {
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(value));
  return buffer;
}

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
  return entry.kind == EntryKind::File && entry.name.size() > kSuffix.size() &&
         entry.name.ends_with(kSuffix);
}

// What an index file says: by record file name, its size, CRC and summary.
struct Claim {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  InstallRecord summary;
};

// The claims of the index text; nullopt when any of it is damaged, so that nothing of
// a damaged index is used.
std::optional<std::map<std::string, Claim>> ParseIndex(std::string_view text) {
  const auto lines = SplitKeepingEmpty(text, '\n');
  if (lines.empty() || lines.front() != kHeader) return std::nullopt;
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
      if (fields->size() != 4 || !close()) return std::nullopt;
      const auto size = (*fields)[2].size() <= 19 ? ParseDigits((*fields)[2]) : std::nullopt;
      const auto crc = ParseHex32((*fields)[3]);
      if (!size || !crc) return std::nullopt;
      auto [it, fresh] = claims.try_emplace((*fields)[1]);
      if (!fresh) return std::nullopt;
      it->second.size = *size;
      it->second.crc = *crc;
      current = &it->second;
      continue;
    }
    // The first line of a record names its package, and only that line does.
    if (!current || (((*fields)[0] == "package") != current->summary.package.empty()) ||
        !TakeSummaryLine(current->summary, *fields)) {
      return std::nullopt;
    }
  }
  if (!ended) return std::nullopt;
  return claims;
}

Path IndexPath(const GameFolder& game) { return JoinFixed(game.StateFolder(), kIndexName); }

}  // namespace

InstallRecord SummaryOf(InstallRecord record) {
  for (auto& m : record.members) {
    m.hunks.clear();
    m.applied.clear();
  }
  return record;
}

RecordIndex RecordIndex::Load(const GameFolder& game) {
  RecordIndex index;
  index.game_ = game;
  const Path folder = game.StateFolder();
  if (!FolderExists(folder)) return index;
  std::optional<std::map<std::string, Claim>> claims;
  const Path indexPath = IndexPath(game);
  const auto entries = ListEntries(folder);
  for (const auto& entry : entries) {
    if (entry.kind == EntryKind::File && entry.name == kIndexName) {
      claims = ParseIndex(ReadFile(indexPath));
    }
  }
  for (const auto& entry : entries) {
    if (!IsRecordFile(entry)) continue;
    const Path path = JoinFixed(folder, entry.name);
    Entry e{entry.name, 0, 0, ReadFile(path)};
    e.size = e.bytes.size();
    e.crc = Crc32(e.bytes);
    InstallRecord summary;
    const auto claim = claims ? claims->find(entry.name) : std::map<std::string, Claim>::iterator();
    // The claim holds where it was made from these very bytes and names the package
    // whose record this file is.
    if (claims && claim != claims->end() && claim->second.size == e.size &&
        claim->second.crc == e.crc &&
        EqualsIgnoringCase(claim->second.summary.package + std::string(kSuffix), entry.name)) {
      summary = std::move(claim->second.summary);
    } else {
      summary = SummaryOf(ParseRecord(e.bytes, path));
    }
    index.entries_.push_back(std::move(e));
    index.summaries_.push_back(std::move(summary));
  }
  return index;
}

std::size_t RecordIndex::Find(std::string_view package) const {
  const std::string file = std::string(package) + std::string(kSuffix);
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
  return ParseRecord(entries_[i].bytes, JoinFixed(game_.StateFolder(), entries_[i].file));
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

void RecordIndex::Put(Transaction& tx, const InstallRecord& record, std::string note) {
  const auto path = RecordPath(tx.Game(), record.package);
  if (!path) throw Error("No install record can be kept for " + Quoted(record.package) + ".");
  std::string text = RecordText(record);
  tx.Replace(tx.Stage(text), *path, std::move(note));
  Entry entry{PathToBytes(path->filename()), text.size(), Crc32(text), std::move(text)};
  Set(std::move(entry), SummaryOf(record));
}

void RecordIndex::Drop(Transaction& tx, std::string_view package, std::string note) {
  if (const auto path = RecordPath(tx.Game(), package); path && FileExists(*path)) {
    tx.Delete(*path, std::move(note));
  }
  const std::size_t i = Find(package);
  if (i == std::string::npos) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  summaries_.erase(summaries_.begin() + static_cast<std::ptrdiff_t>(i));
}

void RecordIndex::Stage(Transaction& tx) const {
  tx.Replace(tx.Stage(Text()), IndexPath(tx.Game()), "the index of the install records");
}

std::string RecordIndex::Text() const {
  std::string text(kHeader);
  text += "\n";
  text += kExplanation;
  text += "\n";
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    text += RecordLine({"file", e.file, std::to_string(e.size), Hex32(e.crc)});
    text += RecordLines(summaries_[i], false);
  }
  return text + "end\n";
}

}  // namespace orvane
