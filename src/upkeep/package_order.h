#pragma once

#include <string>
#include <vector>

#include "record/install_record.h"

namespace orvane {

// The installed packages (file names) in the order they were installed: a package
// that took something over from another (an asset, a member, an edit) came after it.
std::vector<std::string> InstallOrder(const std::vector<InstallRecord>& records,
                                      std::vector<std::string> installed);

}  // namespace orvane
