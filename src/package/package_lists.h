#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

// The package files the windows and the command line offer.
namespace orvane {

// Whether name matches "*.ini" as the platform's file lists match it (letter case ignored).
bool IsPackageFileName(std::string_view name);

// The package files ("*.ini") among the plain files of folder, in listing order.
// A folder that does not exist lists nothing.
std::vector<std::string> ListPackageFiles(const Path& folder);

}  // namespace orvane
