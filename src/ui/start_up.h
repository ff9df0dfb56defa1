#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/game_folder.h"
#include "base/host.h"
#include "ui/toolkit.h"

namespace orvane {

inline constexpr std::string_view kRightsMessage =
    "This application needs to be ran as an administrator!!  Please right-click the exe and "
    "select RUN AS ADMINISTRATOR.";

// The rights message where the rights are write access (not Windows): the folder
// that cannot be written and what to change.
std::string WriteAccessMessage(const Path& folder);

// What happens before the main window is shown, once the toolkit is up (the Win32
// one prepares the common controls when it is made): the rights check, the package folders (made when missing) and the recovery of an interrupted
// action. False, after a message, when the program must end.
bool StartUp(const GameFolder& game, Host& host);

// Whether root is a game folder: it holds the game's main configuration archive.
bool IsGameFolder(const Path& root);

// The game folder the window works on: the folder given on the command line, else the
// folder it was started in (startFolder) when that is a game folder, else the
// program's own folder when it is one, else the one the person chose last time
// (remembered in settingsFile). When that is no game folder the person is told
// and chooses one with the folder dialog, until it is one; the choice is remembered.
// Nothing when the person cancels: the program ends, and nothing has been made or
// changed in any folder that is no game folder.
std::optional<Path> ChooseGameFolder(const std::optional<Path>& given, const Path& startFolder,
                                     const Path& programFolder, const Path& settingsFile,
                                     Toolkit& toolkit);

inline constexpr std::string_view kChooseGameFolderTitle = "Choose the game folder";

// The name under which the window of the game folder root announces itself, so that a
// second start on the same folder finds it ("orvane-dlc-manager-" and a hash of the
// folder's canonical path; letter case ignored on Windows).
std::string InstanceKey(const Path& root);

}  // namespace orvane
