#pragma once

#include <string>
#include <string_view>

#include "platform/game_folder.h"
#include "platform/host.h"

namespace orvane {

inline constexpr std::string_view kRightsMessage =
    "This application needs to be ran as an administrator!!  Please right-click the exe and "
    "select RUN AS ADMINISTRATOR.";

// The rights message where the rights are write access (not Windows): the folder
// that cannot be written and what to change.
std::string WriteAccessMessage(const Path& folder);

// What happens before the main window is shown: the common controls, the rights
// check, the package folders (made when missing) and the recovery of an interrupted
// action. False, after a message, when the program must end.
bool StartUp(const GameFolder& game, Host& host);

}  // namespace orvane
