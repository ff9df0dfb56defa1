#pragma once

namespace orvane {

// The program's version text, as --version prints it.
const char* VersionText();

}  // namespace orvane
