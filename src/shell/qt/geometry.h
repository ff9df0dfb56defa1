#pragma once

#include <QFont>
#include <QRect>
#include <string_view>

#include "ui/layout.h"

class QWidget;

namespace orvane::qt {

QRect ToQRect(const Rect& r);
Rect FromQRect(const QRect& r);

// The logical dots per inch the windows lay themselves out for.
int LayoutDpi();

// The dpi a window of layout is drawn at: LayoutDpi, lower where the window, with a
// frame around it, would not fit the work area of the primary screen (a large scale
// factor on a small screen).
int FittingLayoutDpi(const WindowLayout& layout);

// The room a window manager's frame and caption take at least, in logical pixels;
// not known before the window is shown.
inline constexpr int kFrameWidth = 16;
inline constexpr int kFrameHeight = 40;

// The font the layouts were drawn for, for a layout drawn at dpi.
QFont LayoutFont(QFont base, int dpi);

// Gives widget the name, place and size of the control name of window.
void Place(QWidget* widget, const WindowLayout& window, std::string_view name, int dpi);

// The text of the control name of window.
QString ControlText(const WindowLayout& window, std::string_view name);

// Fixes a window's size to its layout's client area and sets its caption and font.
void SetUpWindow(QWidget* window, const WindowLayout& layout, int dpi);

}  // namespace orvane::qt
