#pragma once

#include <QIcon>

namespace orvane::qt {

// The program's icon, drawn rather than shipped: a dark red tile with a white ring.
QIcon AppIcon();

}  // namespace orvane::qt
