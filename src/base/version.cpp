/*
 * Hands out the display version macro as a C string.
 */
#include "base/version.h"

namespace orvane {

const char* VersionText() { return ORVANE_DISPLAY_VERSION; }

}  // namespace orvane
