#pragma once

#include <string_view>

// The version as players see it: the main window's caption, --version, the Windows
// resources and the players' zip. CMake reads the definition below; its project
// version must start with the same MAJOR.MINOR.
#define ORVANE_DISPLAY_VERSION "2.5 Beta"

namespace orvane {

inline constexpr std::string_view kDisplayVersion = ORVANE_DISPLAY_VERSION;

// The program's version text, as --version prints it.
const char* VersionText();

}  // namespace orvane
