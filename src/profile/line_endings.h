#pragma once

#include <string>
#include <string_view>

#include "platform/fs.h"

namespace orvane {

// Rewrites the text file at path so that every line break (CRLF, LF or CR) is one
// CRLF. A text "%CR%" in the file also becomes a line break; nothing else changes.
// The file is replaced atomically; a missing file is a failure.
void NormalizeLineEndings(const Path& path);

// The same over bytes in memory.
std::string NormalizedLineEndings(std::string_view text);
// The same, text itself given back where it holds nothing to change: a long text is
// not copied.
std::string NormalizedLineEndings(std::string&& text);

}  // namespace orvane
