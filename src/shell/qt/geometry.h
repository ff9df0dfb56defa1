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

// The font the layouts were drawn for.
QFont LayoutFont(QFont base);

// Gives widget the name, place and size of the control name of window.
void Place(QWidget* widget, const WindowLayout& window, std::string_view name, int dpi);

// The text of the control name of window.
QString ControlText(const WindowLayout& window, std::string_view name);

// Fixes a window's size to its layout's client area and sets its caption and font.
void SetUpWindow(QWidget* window, const WindowLayout& layout, int dpi);

}  // namespace orvane::qt
