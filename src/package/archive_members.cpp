#include "package/archive_members.h"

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
    if (present(need.members[i])) continue;
    if (check.membersPresent) {
      const std::string line = i < need.lines.size() ? need.lines[i] : std::string();
      check.missingMember = (line.empty() ? "The package" : line) + " names the member " +
                            Quoted(need.members[i]) + ", which " + need.label + " does not hold.";
    }
    check.membersPresent = false;
  }
}

}  // namespace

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
  LoadedArchives loaded;
  ArchiveCheck& check = loaded.check;
  for (const auto& need : needs) {
    if (!FileExists(need.path)) {
      check.problems.push_back("The archive " + need.label + " does not exist.");
      continue;
    }
    try {
      ArchiveImage image = ArchiveImage::Read(need.path);
      CheckMembers(need, check, [&](const std::string& member) { return image.HasMember(member); });
      loaded.images.push_back(std::move(image));
    } catch (const Error& e) {
      check.problems.push_back("The archive " + need.label + " cannot be read: " + e.what());
    }
  }
  return loaded;
}

ArchiveCheck CheckArchives(const std::vector<ArchiveNeed>& needs) {
  ArchiveCheck check;
  for (const auto& need : needs) {
    if (!FileExists(need.path)) {
      check.problems.push_back("The archive " + need.label + " does not exist.");
      continue;
    }
    try {
      const PlainArchive archive = ReadContainer(need.path);
      CheckMembers(need, check,
                   [&](const std::string& member) { return HasMember(archive, member); });
    } catch (const Error& e) {
      check.problems.push_back("The archive " + need.label + " cannot be read: " + e.what());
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
  const auto packageFolder = SafeJoin(game.BackupFolder(), packageName);
  if (!packageFolder || !IsSafeName(assetName)) return std::nullopt;
  return SafeJoin(*packageFolder, assetName);
}

}  // namespace orvane
