#pragma once

#include <sys/types.h>

#include "platform/fs.h"

namespace orvane {

// open(2) of path, reached as the file functions reach it: in the program's own
// folders from the trusted base without following a link (one on the way throws the
// refusal naming it; one as the last name fails with ELOOP). -1 and errno on failure.
int OpenReached(const Path& path, int flags, mode_t mode);

}  // namespace orvane
