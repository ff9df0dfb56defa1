#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace orvane::qt {

// Bytes of a package or ini file for display: UTF-8 when they are valid UTF-8,
// otherwise one character per byte (Latin-1). CRLF and lone CR become line feeds.
QString DisplayText(std::string_view bytes);

// What the person typed, as bytes.
std::string TypedBytes(const QString& text);

}  // namespace orvane::qt
