#include "platform/memory.h"

namespace orvane {

// The Windows heap decommits large free ranges by itself.
void ReturnFreeMemory() {}

}  // namespace orvane
