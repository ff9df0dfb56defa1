/*
 * Settles which game folder the program works on, prepares that folder and names the running
 * window after it. ChooseGameFolder tests candidates with IsGameFolder and asks until one passes
 * or the person cancels. StartUp then needs a GameFolder for its checks, the package folders and
 * the recovery. InstanceKey depends on the path alone, so two starts on one folder arrive at the
 * same name.
 */
#include "ui/start_up.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/rights.h"
#include "transaction/transaction.h"
#include "ui/settings.h"

namespace orvane {

std::string WriteAccessMessage(const Path& folder) {
  return "This user cannot write to the folder \"" + PathToBytes(folder) +
         "\", so no package can be installed or removed in this game folder.\r\n\r\n"
         "Give your user write access to it (for example with chmod u+w, or chown when "
         "another user owns it). The program does not need to run as root.";
}

// The order matters: the rights check needs an existing folder, and making the package folders
// needs the rights. The first of these steps to fail gives its message and ends the start.
bool StartUp(const GameFolder& game, Host& host) {
  if (!FolderExists(game.Root())) {
    host.ShowMessage("The game folder " + PathToBytes(game.Root()) + " does not exist.", kAppTitle,
                     Icon::Critical);
    return false;
  }
  if (!HasAdministratorRights(game)) {
    const auto folder = UnwritableGameFolder(game);
    host.ShowMessage(folder ? WriteAccessMessage(*folder) : std::string(kRightsMessage), kAppTitle,
                     Icon::Critical);
    return false;
  }
  try {
    MakePackageFolders(game);
  } catch (const Error& e) {
    host.ShowMessage(e.what(), kAppTitle, Icon::Critical);
    return false;
  }
  // An action that a crash or power cut interrupted is completed, or what it had
  // prepared removed, before the lists show the folders. When that cannot be done
  // now, the person is told and the window still opens; every action tries again.
  try {
    // The lock is held for the recovery alone and released at the end of this block, also when the
    // recovery throws.
    FolderLock lock(game);
    RecoverBeforeAction(game, host);
  } catch (const Error& e) {
    host.ShowMessage(e.what(), kAppTitle, Icon::Critical);
  }
  return true;
}

bool IsGameFolder(const Path& root) {
  try {
    // An empty path is refused before any file is looked at. An Error during the look counts as
    // "no", so callers can test any path without handling one.
    return !root.empty() && FolderExists(root) && FileExists(GameFolder(root).MainArchive());
  } catch (const Error&) {
    return false;
  }
}

std::optional<Path> ChooseGameFolder(const std::optional<Path>& given, const Path& startFolder,
                                     const Path& programFolder, const Path& settingsFile,
                                     Toolkit& toolkit) {
  WindowSettings settings = LoadWindowSettings(settingsFile);
  Path candidate;
  // A folder from the command line is taken ahead of the others even when it is no game folder;
  // the person is then told about that one instead of silently getting another. The start and
  // program folders are returned at once because they have just passed the test.
  if (given) {
    candidate = *given;
  } else if (IsGameFolder(startFolder)) {
    return startFolder;
  } else if (IsGameFolder(programFolder)) {
    return programFolder;
  } else {
    // With nothing remembered this is the program's folder, which has already failed the test, so
    // the loop below asks at least once.
    candidate = settings.gameFolder.value_or(programFolder);
  }
  bool chosen = false;
  while (!IsGameFolder(candidate)) {
    const std::string name = "\"" + PathToBytes(candidate) + "\"";
    const std::string what = FolderExists(candidate)
                                 ? name + " is not a game folder: it has no " +
                                       PathToBytes(Path("config") / "coalesced.ini") + "."
                                 : "The game folder " + name + " does not exist.";
    toolkit.ShowMessage(what +
                            "\r\n\r\nChoose the game's data folder, the one that holds the "
                            "folders asset, config and localization.",
                        kAppTitle, Icon::Warning);
    const auto answer = toolkit.ChooseFolder(kChooseGameFolderTitle, candidate);
    if (!answer || answer->empty()) return std::nullopt;
    candidate = *answer;
    chosen = true;
  }
  // Only a folder picked in the dialog is remembered. The settings loaded above are written back
  // whole, so the tool time limit survives. A failed save costs the memory of the choice, not the
  // choice itself.
  if (chosen) {
    settings.gameFolder = candidate;
    try {
      SaveWindowSettings(settingsFile, settings);
    } catch (const Error& e) {
      toolkit.ShowMessage(std::string(e.what()) +
                              "\r\n\r\nThe folder is used now but not remembered for the next "
                              "start.",
                          kAppTitle, Icon::Warning);
    }
  }
  return candidate;
}

// Spellings of one folder must give one key, so the path is made absolute, links and dots are
// resolved and trailing separators dropped: "/games/x/" and "/games/x" hash alike. A lone "/"
// keeps its separator.
std::string InstanceKey(const Path& root) {
  std::error_code ec;
  Path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(root, ec), ec);
  if (ec) canonical = root.lexically_normal();
  std::string text = PathToBytes(canonical.make_preferred());
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
#ifdef _WIN32
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
#endif
  // FNV-1a: short, and the same in every build.
  std::uint64_t hash = 14695981039346656037ull;
  // The unsigned cast keeps bytes above 127 from being sign-extended into the upper half of the
  // hash. The product wraps modulo 2^64, as unsigned arithmetic defines.
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  // Sixteen hex digits, padded with zeros, and the terminator.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "orvane-dlc-manager-" + std::string(hex);
}

}  // namespace orvane
