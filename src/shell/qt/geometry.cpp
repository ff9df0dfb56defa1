/*
 * Turns layouts measured in twips into pixel geometry, texts and fonts for Qt widgets. A window
 * picks its dpi once with FittingLayoutDpi and passes the same value to SetUpWindow and to each
 * Place, or its size, controls and font would disagree in scale.
 */
#include "shell/qt/geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace orvane::qt {

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.width, r.height); }

// Uses width and height because QRect's right() and bottom() lie one pixel short of x + width and
// y + height.
Rect FromQRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

int LayoutDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

int FittingLayoutDpi(const WindowLayout& layout) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int dpi = LayoutDpi();
  if (screen == nullptr) return dpi;
  return FittingDpi(layout, dpi, FromQRect(screen->availableGeometry()), kFrameWidth, kFrameHeight);
}

// On a 144 dpi screen, a layout drawn at 96 gets 96/144, or two thirds, of kLayoutFontPoints; at
// equal dpi the size is unchanged.
QFont LayoutFont(QFont base, int dpi) {
  // Points are drawn at the screen's dpi: a layout drawn smaller gets a smaller font.
  base.setPointSizeF(kLayoutFontPoints * static_cast<double>(dpi) / LayoutDpi());
  return base;
}

void Place(QWidget* widget, const WindowLayout& window, std::string_view name, int dpi) {
  const ControlLayout& control = Control(window, name);
  widget->setObjectName(QString::fromLatin1(control.name.data(), control.name.size()));
  widget->setGeometry(ToQRect(ControlPixels(window, control, dpi)));
}

QString ControlText(const WindowLayout& window, std::string_view name) {
  const std::string_view text = Control(window, name).text;
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void SetUpWindow(QWidget* window, const WindowLayout& layout, int dpi) {
  window->setObjectName(QString::fromLatin1(layout.name.data(), layout.name.size()));
  window->setWindowTitle(QString::fromLatin1(layout.caption.data(), layout.caption.size()));
  window->setFixedSize(TwipsToPixels(layout.clientWidthTwips, dpi),
                       TwipsToPixels(layout.clientHeightTwips, dpi));
  // Child widgets inherit the window's font, so Place sets none.
  window->setFont(LayoutFont(window->font(), dpi));
}

}  // namespace orvane::qt
