#pragma once

#include <chrono>
#include <optional>

#include "platform/fs.h"
#include "base/host.h"

// What the window program remembers between runs, in a small ini file of the user's:
//   [Window]
//   GameFolder=/home/me/Games/the game
//   ToolTimeoutSeconds=600
namespace orvane {

struct WindowSettings {
  // The game folder the person chose when the program's own folder was none.
  std::optional<Path> gameFolder;
  // How long one run of an outside tool may take (as --tool-timeout on the command line).
  std::chrono::seconds toolTimeLimit = kDefaultToolTimeLimit;
};

// "orvane-dlc-manager/settings.ini" in the user's config folder; empty when the
// environment names no such folder (nothing is remembered then).
Path WindowSettingsFile();

// The settings in file; a missing or unreadable file, or a value that makes no sense,
// gives the default.
WindowSettings LoadWindowSettings(const Path& file);

// How the person gives the outside tools longer: ToolTimeoutSeconds in file.
std::string ToolTimeLimitHint(const Path& file);

// Writes settings into file (its folders made when missing), keeping whatever else the
// file holds. Throws Error when it cannot be written.
void SaveWindowSettings(const Path& file, const WindowSettings& settings);

}  // namespace orvane
