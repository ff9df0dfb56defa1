#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Names that Windows treats specially, judged the same on every system so that a
// package means the same everywhere. A name is split into components at "\" and "/";
// "." and ".." components are left to IsSafeName. Refused:
// - a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$) in any letter
//   case, alone or before an extension ("fighters\NUL.pak"), in any component;
// - a component that ends in a dot or a space (Windows drops them);
// - the characters < > : " | ? * and the control bytes 1-31 (and NUL);
// - a name whose first component begins with "-": it would reach a tool's command
//   line as an option.
bool IsPortableName(std::string_view name);

// Whether c separates the components of a package's or the game's relative names.
inline bool IsNameSeparator(char c) { return c == '\\' || c == '/'; }

// Why name is not portable, as a short phrase for a message ("\"NUL\" is a device
// name on Windows"); nullopt when it is portable.
std::optional<std::string> NonPortableReason(std::string_view name);

}  // namespace orvane
