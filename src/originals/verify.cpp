/*
 * Compares the game files that the install records and the originals' index name with what they
 * should hold. CheckGameFiles loads records, index and written members, merges the paths into one
 * list and takes each file in turn. A file whose stamp matches one from an earlier quick check is
 * passed over; an archive goes through ExpectedMembers and ArchiveDifferences, and another file is
 * compared by size and checksum. The stamps hold only for the state text that StateOfRecords
 * makes, so that text is computed before they are read. DescribeCheck then words the result for
 * the person.
 */
#include "originals/verify.h"

#include <algorithm>
#include <map>

#include "archive/archive.h"
#include "archive/archive_image.h"
#include "archive/codec.h"
#include "base/text.h"
#include "platform/clone.h"
#include "platform/error.h"

namespace orvane {
namespace {

using State = CheckedFile::State;

constexpr std::string_view kStampsName = "checked";

// Keeps the order of first naming and the first spelling: a later name that differs only in letter
// case is dropped.
void AddName(std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names) {
    if (EqualsIgnoringCase(n, name)) return;
  }
  names.push_back(name);
}

// What the last package to edit a member left in it.
struct ExpectedMember {
  std::string member;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// Gives one entry per member of the archive, spelled as in the first record that names it. The
// size and checksum come from the last of the member's layers over all records, not from the
// record the loop happens to be at.
std::vector<ExpectedMember> ExpectedMembers(const std::vector<InstallRecord>& records,
                                            std::string_view archive) {
  std::vector<ExpectedMember> expected;
  for (const auto& r : records) {
    for (const auto& m : r.members) {
      if (!EqualsIgnoringCase(m.archive, archive)) continue;
      bool known = false;
      for (const auto& e : expected) known = known || EqualsIgnoringCase(e.member, m.member);
      if (known) continue;
      const auto layers = MemberLayers(records, m);
      // Without layers the record's own values after its edit stand in.
      const RecordedMember& top = layers && !layers->empty() ? *layers->back().member : m;
      expected.push_back({m.member, top.sizeAfter, top.crcAfter});
    }
  }
  return expected;
}

// The members of an archive that differ: those packages edited against their
// records, the others against the original (when kept).
std::optional<std::vector<std::string>> ArchiveDifferences(
    const Path& file, std::string_view archive, const std::vector<ExpectedMember>& expected,
    const std::optional<std::string>& original, const std::vector<WrittenMember>& written) {
  // Yields nullopt when the file cannot be split as an archive, an empty list when nothing
  // differs, else the names of the differing members.
  std::vector<std::string> differ;
  const std::string bytes = ReadFile(file);
  PlainArchive now;
  try {
    now = SplitPlainArchive(DecodeContainer(bytes, file), file);
  } catch (const Error&) {
    return std::nullopt;  // not an archive any more: the whole file changed
  }
  ArchiveImage image = ArchiveImage::Decode(bytes, file);
  auto edited = [&](std::string_view name) {
    return std::any_of(expected.begin(), expected.end(),
                       [&](const ExpectedMember& e) { return EqualsIgnoringCase(e.member, name); });
  };
  // Members that packages edited are held against the records. One that is gone counts as
  // differing; one with other bytes is excused when the tool itself wrote exactly those bytes.
  for (const auto& e : expected) {
    const auto stored = image.StoredMember(e.member);
    if (!stored || ((stored->size() != e.size || Crc32(*stored) != e.crc) &&
                    !IsWrittenMember(written, archive, e.member, *stored))) {
      differ.push_back(e.member);
    }
  }
  // Without a kept original there is nothing to hold the unedited members against, so they go
  // unreported.
  if (original) {
    PlainArchive was;
    try {
      was = SplitPlainArchive(DecodeContainer(*original, "original"), "original");
    } catch (const Error&) {
      // An original that cannot be decoded leaves just the findings on the edited members.
      return differ;
    }
    // The values are views of the data in was, which must stay alive as long as the map is used.
    std::map<std::string, std::string_view> before;
    for (const auto& entry : was.entries) before[LowerAscii(entry.BaseName())] = entry.data;
    for (const auto& entry : now.entries) {
      const std::string base(entry.BaseName());
      if (edited(base)) continue;
      const auto it = before.find(LowerAscii(base));
      // A member that the original lacks counts as changed too, unless the tool wrote it.
      if (it == before.end() || it->second != entry.data) {
        if (!IsWrittenMember(written, archive, base, entry.data)) AddName(differ, base);
      }
      // Found members leave the map, so what remains after the loop is what the archive has lost.
      // A second entry of the same name then finds nothing and counts as added.
      if (it != before.end()) before.erase(it);
    }
    // Edited members were skipped above without being erased, hence the second test. The names
    // here are the map's keys, so they are reported in lower case.
    for (const auto& [name, data] : before) {
      if (!edited(name)) AddName(differ, name);
    }
  }
  return differ;
}

// The size and write time a file had when it was found as installed.
struct Stamp {
  FileStamp stamp;
  std::string path;
};

Path StampsPath(const GameFolder& game) { return JoinFixed(OriginalsFolder(game), kStampsName); }

// What the stamps were taken against: a stamp says a file was as installed only while
// the records and the index are those of its check.
std::string StateOfRecords(const std::vector<InstallRecord>& records,
                           const std::vector<KeptOriginal>& index,
                           const std::vector<WrittenMember>& written) {
  std::vector<std::string> texts;
  for (const auto& r : records) texts.push_back(RecordText(r));
  // Sorted, so that the order in which the records were read does not change the state text.
  std::sort(texts.begin(), texts.end());
  std::string all;
  for (const auto& t : texts) all += t;
  for (const auto& e : index) all += e.path + std::to_string(e.crc);
  for (const auto& w : written) all += w.member + std::to_string(w.crc);
  return "records " + std::to_string(Crc32(all)) + " " + std::to_string(all.size());
}

// The first line must equal the current state, else no stamp counts and the files are read again.
// Each further line is size, write time and path, parted by single spaces.
std::vector<Stamp> ReadStamps(const GameFolder& game, const std::string& state) {
  std::vector<Stamp> stamps;
  const Path path = StampsPath(game);
  if (!FileExists(path)) return stamps;
  const auto lines = SplitKeepingEmpty(ReadFile(path), '\n');
  if (lines.empty() || lines.front() != state) return stamps;
  // The state line goes through the loop as well and falls out there: "records" is no number, so
  // stoull throws and the line is skipped.
  for (const auto& line : lines) {
    // Just the first two spaces split the line, so a path may hold spaces: "1200 99 asset\my
    // file.bin" gives size 1200, time 99 and path "asset\my file.bin".
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos) continue;
    try {
      Stamp s;
      s.stamp.size = std::stoull(line.substr(0, a));
      s.stamp.written = std::stoll(line.substr(a + 1, b - a - 1));
      s.path = line.substr(b + 1);
      stamps.push_back(std::move(s));
    } catch (const std::exception&) {
      continue;
    }
  }
  return stamps;
}

// The stamps of the files found as installed, for the next quick check; a cache,
// so a failure to write it costs nothing but time.
void WriteStamps(const GameFolder& game, const std::string& state,
                 const std::vector<Stamp>& stamps) {
  std::string text = state + "\n";
  for (const auto& s : stamps) {
    text +=
        std::to_string(s.stamp.size) + " " + std::to_string(s.stamp.written) + " " + s.path + "\n";
  }
  try {
    // A check does not create the originals folder: without it, no stamps are kept.
    if (!FolderExists(OriginalsFolder(game))) return;
    const Path path = StampsPath(game);
    if (FileExists(path) && ReadFile(path) == text) return;
    WriteFileAtomically(path, text);
  } catch (const Error&) {
  }
}

}  // namespace

// Also true when no file was checked at all.
bool GameCheck::AllAsInstalled() const {
  return std::all_of(files.begin(), files.end(),
                     [](const CheckedFile& f) { return f.state == State::AsInstalled; });
}

// The pointer leads into files and holds only as long as that list is left unchanged.
const CheckedFile* GameCheck::Find(std::string_view path) const {
  for (const auto& f : files) {
    if (EqualsIgnoringCase(f.path, path)) return &f;
  }
  return nullptr;
}

std::string_view StateWord(CheckedFile::State state) {
  switch (state) {
    case State::AsInstalled:
      return "as-installed";
    case State::ChangedOutside:
      return "changed";
    case State::Missing:
      return "missing";
  }
  return "";
}

GameCheck CheckGameFiles(const GameFolder& game, CheckDepth depth) {
  GameCheck check;
  const std::vector<InstallRecord> records = ReadAllRecords(game);
  const std::vector<KeptOriginal> index = ReadOriginalsIndex(game);
  const std::vector<WrittenMember> written = ReadWrittenMembers(game);
  std::vector<std::string> paths = FilesNamedBy(records);
  for (const auto& e : index) AddName(paths, e.path);
  const std::string state = StateOfRecords(records, index, written);
  // A full check gets no stamps, so nothing is passed over below.
  const std::vector<Stamp> stamps =
      depth == CheckDepth::Quick ? ReadStamps(game, state) : std::vector<Stamp>{};
  std::vector<Stamp> fresh;

  for (const auto& name : paths) {
    CheckedFile file;
    file.path = name;
    for (const auto& r : records) {
      bool concerns = false;
      for (const auto& m : r.members) concerns = concerns || EqualsIgnoringCase(m.archive, name);
      for (const auto& a : r.assets) {
        // Records may spell asset names with "/", the paths here use "\" under "asset\":
        // "maps/a.bin" is compared as "asset\maps\a.bin".
        concerns = concerns || EqualsIgnoringCase("asset\\" + ReplaceAll(a.name, "/", "\\"), name);
      }
      if (concerns) AddName(file.packages, r.package);
    }
    // A name that SafeJoin refuses gets no stamp and is reported as missing. The stamp is taken
    // before the contents are read, so a write during the check leaves an older stamp behind, not
    // one that vouches for unread bytes.
    const auto path = SafeJoin(game.Root(), name);
    const auto stamp = path ? StampOf(*path) : std::nullopt;
    if (!stamp) {
      file.state = State::Missing;
      check.files.push_back(std::move(file));
      continue;
    }
    const bool unchanged = std::any_of(stamps.begin(), stamps.end(), [&](const Stamp& s) {
      return s.stamp == *stamp && EqualsIgnoringCase(s.path, name);
    });
    if (!unchanged) {
      // The entry is of use even when its copy cannot be read: its size and checksum still serve
      // for an asset below.
      const KeptOriginal* entry = FindOriginal(index, name);
      const std::optional<std::string> original = entry ? ReadOriginal(game, *entry) : std::nullopt;
      if (IsGameArchiveName(name)) {
        const auto differ = ArchiveDifferences(*path, name, ExpectedMembers(records, name),
                                               original, written);
        if (!differ) {
          file.state = State::ChangedOutside;
        } else if (!differ->empty()) {
          file.state = State::ChangedOutside;
          file.members = *differ;
        }
      } else {
        // An asset: what the last package placed, else the original.
        std::optional<std::pair<std::uint64_t, std::uint32_t>> expected;
        // Finds the package on top of the asset. If A placed it and B's record names A as the one
        // it took it from, A is taken over and B's size and checksum are expected. Should several
        // remain, the last in record order counts.
        for (const auto& r : records) {
          for (const auto& a : r.assets) {
            if (!EqualsIgnoringCase("asset\\" + ReplaceAll(a.name, "/", "\\"), name)) continue;
            bool takenOver = false;
            for (const auto& o : records) {
              for (const auto& oa : o.assets) {
                takenOver = takenOver || (EqualsIgnoringCase(oa.name, a.name) &&
                                          EqualsIgnoringCase(oa.from, r.package));
              }
            }
            if (!takenOver) expected = {{a.size, a.crc}};
          }
        }
        if (!expected && entry) expected = {{entry->size, entry->crc}};
        // With neither a record nor an index entry to go by, the file stays as installed.
        if (expected) {
          const std::string bytes = ReadFile(*path);
          if (bytes.size() != expected->first || Crc32(bytes) != expected->second) {
            file.state = State::ChangedOutside;
          }
        }
      }
    }
    // Files passed over on an old stamp are noted again, since the list replaces the earlier one
    // whole; changed and missing files drop out of it.
    if (file.state == State::AsInstalled) fresh.push_back({*stamp, name});
    check.files.push_back(std::move(file));
  }
  if (depth == CheckDepth::Quick) WriteStamps(game, state, fresh);
  check.originals = SpaceOfOriginals(game);
  return check;
}

// A line reads, for example: name, " was changed outside the tool", " (a.ini, b.ini)", "; it
// concerns P" and a full stop. The two lists are left out when empty.
std::string DescribeCheck(const GameCheck& check) {
  std::string text;
  for (const auto& f : check.files) {
    if (f.state == State::AsInstalled) continue;
    text += ShownName(f.path) +
            (f.state == State::Missing ? " is missing" : " was changed outside the tool");
    if (!f.members.empty()) {
      text += " (";
      for (std::size_t i = 0; i < f.members.size(); ++i) text += (i ? ", " : "") + f.members[i];
      text += ")";
    }
    if (!f.packages.empty()) {
      text += "; it concerns ";
      for (std::size_t i = 0; i < f.packages.size(); ++i) text += (i ? ", " : "") + f.packages[i];
    }
    text += ".\r\n";
  }
  return text;
}

}  // namespace orvane
