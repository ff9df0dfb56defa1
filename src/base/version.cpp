#include "base/version.h"

namespace orvane {

const char* VersionText() { return ORVANE_VERSION; }

}  // namespace orvane
