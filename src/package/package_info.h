#pragma once

#include <optional>
#include <string>

#include "platform/fs.h"

// What the windows and the command line show about a package file.
namespace orvane {

// The [Description] lines line1, line2, ... up to the first empty one, each followed
// by CRLF (the empty one too), with every "\n" in the text turned into CRLF.
std::string PackageDescription(const Path& packagePath);

// The preview picture beside the package file: its full name with ".jpg" appended,
// when such a file exists.
std::optional<Path> PackagePreviewPath(const Path& packagePath);

}  // namespace orvane
