#pragma once

#include <string_view>

#include "platform/game_folder.h"
#include "platform/host.h"

namespace orvane {

inline constexpr std::string_view kRightsMessage =
    "This application needs to be ran as an administrator!!  Please right-click the exe and "
    "select RUN AS ADMINISTRATOR.";

// What happens before the main window is shown: the common controls, the rights
// check and the package folders (made when missing). False, after a message, when
// the program must end.
bool StartUp(const GameFolder& game, Host& host);

}  // namespace orvane
