/*
 * Finds out, before an edit, whether the archives it needs exist, can be read and hold the members
 * that the package's lines name. ArchiveNeedsFor turns the lines into needs; LoadArchives or
 * CheckArchives then looks them up, both through CheckMembers, and gathers the findings in one
 * ArchiveCheck. LoadArchives also hands on the decoded images for the edits, while CheckArchives
 * drops what it read. The last two functions build paths in the work and backup folders from names
 * that must not lead out of them.
 */
#include "package/archive_members.h"

#include <unordered_set>

#include "base/parallel.h"
#include "base/text.h"
#include "package/package.h"
#include "platform/error.h"
#include "platform/game_folder.h"

namespace orvane {

namespace {

// Notes the first member of need that present says is missing.
template <typename Present>
void CheckMembers(const ArchiveNeed& need, ArchiveCheck& check, Present present) {
  for (std::size_t i = 0; i < need.members.size(); ++i) {
    // Lines in a row name the same member mostly: each is looked up once.
    if (i > 0 && need.members[i] == need.members[i - 1] && check.membersPresent) continue;
    if (present(need.members[i])) continue;
    // The flag is shared by all needs of a check, so the sentence is written for the first miss
    // over all archives and later misses leave it as it is.
    if (check.membersPresent) {
      const std::string line = need.LineOf(i);
      check.missingMember = (line.empty() ? "The package" : line) + " names the member " +
                            Quoted(need.members[i]) + ", which " + ShownName(need.label) + " does not hold.";
    }
    check.membersPresent = false;
  }
}

}  // namespace

// With two lines, members 0 and 1 give their own line, member 2 gives otherLine, and a higher
// index gives "".
std::string ArchiveNeed::LineOf(std::size_t i) const {
  if (i < lines.size()) return "[" + section + "] " + std::string(lines[i]);
  return i == lines.size() ? otherLine : std::string();
}

bool HasMember(const PlainArchive& archive, std::string_view name) {
  if (name.find_first_of("\\/") != std::string_view::npos || !SafeJoin(Path("x"), name) ||
      EqualsIgnoringCase(name, "header")) {
    return false;
  }
  for (const auto& entry : archive.entries) {
    if (EqualsIgnoringCase(entry.BaseName(), name)) return true;
  }
  return false;
}

LoadedArchives LoadArchives(const std::vector<ArchiveNeed>& needs) {
  // The archives are read and decoded side by side; what was found is noted in order.
  std::vector<std::optional<ArchiveImage>> images(needs.size());
  std::vector<std::optional<std::string>> failures(needs.size());
  // Filled before the parallel part and just read in it: vector<bool> packs its elements as bits,
  // so writing neighbouring ones from several threads would be a race. The images and failures are
  // separate objects, one slot per need.
  std::vector<bool> present(needs.size());
  for (std::size_t i = 0; i < needs.size(); ++i) present[i] = FileExists(needs[i].path);
  RunEach(needs.size(), [&](std::size_t i) {
    if (!present[i]) return;
    // The error is kept as text in the need's own slot, so one unreadable archive does not stop
    // the others and the problems come out in the order of needs.
    try {
      images[i].emplace(ArchiveImage::Read(needs[i].path));
    } catch (const Error& e) {
      failures[i] = e.what();
    }
  });
  LoadedArchives loaded;
  ArchiveCheck& check = loaded.check;
  for (std::size_t i = 0; i < needs.size(); ++i) {
    const ArchiveNeed& need = needs[i];
    if (!present[i]) {
      check.problems.push_back("The archive " + ShownName(need.label) + " does not exist.");
    } else if (failures[i]) {
      check.problems.push_back("The archive " + ShownName(need.label) +
                               " cannot be read: " + *failures[i]);
    } else {
      ArchiveImage& image = *images[i];
      CheckMembers(need, check, [&](std::string_view member) { return image.HasMember(member); });
      // Failed archives leave no gap: if the second of three is missing, images[1] belongs to
      // needs[2]. Hence the indexes match needs only when there are no problems.
      loaded.images.push_back(std::move(image));
      images[i].reset();
    }
  }
  return loaded;
}

std::vector<ArchiveNeed> ArchiveNeedsFor(const GameFolder& game,
                                         const std::vector<ArchiveLines>& archives,
                                         std::string_view contentIdLine) {
  std::vector<ArchiveNeed> needs;
  for (const ArchiveLines& archive : archives) {
    const bool main = archive.language == nullptr;
    const std::string code = main ? "" : archive.language->code;
    ArchiveNeed need{main ? game.MainArchive() : game.LanguageArchive(code),
                     main ? "\\config\\coalesced.ini" : "\\localization\\coalesced." + code,
                     {}};
    need.section = archive.Section();
    // Each member once, with the first line that names it: a long package names few.
    std::unordered_set<std::string_view> named;
    for (const auto& line : *archive.lines) {
      // Compared by exact spelling, so two spellings that differ in letter case are both listed
      // and both looked up. Members and lines grow together, which keeps their indexes equal.
      if (!named.insert(line.Member()).second) continue;
      need.members.push_back(line.Member());
      need.lines.push_back(line.KeyText());
    }
    // Added without an entry in lines, so its index equals lines.size(), the one place where
    // LineOf answers with otherLine. It must therefore stay the last member.
    if (main && !contentIdLine.empty()) {
      need.members.push_back(kContentIdMember);
      need.otherLine = std::string(contentIdLine);
    }
    needs.push_back(std::move(need));
  }
  return needs;
}

// Takes one archive at a time and frees it before the next. A missing or unreadable one becomes a
// problem, and the check goes on.
ArchiveCheck CheckArchives(const std::vector<ArchiveNeed>& needs) {
  ArchiveCheck check;
  for (const auto& need : needs) {
    if (!FileExists(need.path)) {
      check.problems.push_back("The archive " + ShownName(need.label) + " does not exist.");
      continue;
    }
    try {
      const PlainArchive archive = ReadContainer(need.path);
      CheckMembers(need, check,
                   [&](std::string_view member) { return HasMember(archive, member); });
    } catch (const Error& e) {
      check.problems.push_back("The archive " + ShownName(need.label) + " cannot be read: " + e.what());
    }
  }
  return check;
}

std::optional<Path> ExistingMember(const Path& workFolder, std::string_view name) {
  auto path = SafeJoin(workFolder, name);
  if (!path || !FileExists(*path)) return std::nullopt;
  return path;
}

std::optional<Path> AssetBackupPath(const GameFolder& game, std::string_view packageName,
                                    std::string_view assetName) {
  // Joined in two steps, so that the asset name is held to the package's own folder and not merely
  // to the backup folder.
  const auto packageFolder = SafeJoin(game.BackupFolder(), packageName);
  if (!packageFolder || !IsSafeName(assetName)) return std::nullopt;
  return SafeJoin(*packageFolder, assetName);
}

}  // namespace orvane
