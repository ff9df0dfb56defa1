/*
 * Turns window layouts kept in twips into pixel sizes and places for a given DPI, and adjusts them
 * where rounding, neighbouring controls or a small screen would cut something off.
 */
#include "ui/layout.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace orvane {

const ControlLayout& Control(const WindowLayout& window, std::string_view name) {
  for (const ControlLayout& control : window.controls) {
    if (control.name == name) return control;
  }
  throw std::out_of_range(std::string(window.name) + " has no control " + std::string(name));
}

namespace {

Rect WithinClient(const WindowLayout& window, const ControlLayout& control, int dpi) {
  Rect r = TwipsToPixels(control.twips, dpi);
  const int clientWidth = TwipsToPixels(window.clientWidthTwips, dpi);
  // Leaves the same margin right as left: in a client 300 wide, a control at 10 reaching to 320
  // becomes 280 wide.
  if (r.Right() > clientWidth) r.width = std::max(0, clientWidth - 2 * r.left);
  return r;
}

}  // namespace

Rect ControlPixels(const WindowLayout& window, const ControlLayout& control, int dpi) {
  Rect r = WithinClient(window, control, dpi);
  if (control.kind != ControlKind::Label) return r;
  for (const ControlLayout& other : window.controls) {
    if (&other == &control || other.kind == ControlKind::Label) continue;
    const Rect below = WithinClient(window, other, dpi);
    const bool sideBySide = below.left >= r.Right() || below.Right() <= r.left;
    // Cuts a label off where a control below it starts: top 10, height 30 and a control at 25 give
    // height 15. Later controls are tested against the shortened label, so the nearest one
    // decides.
    if (!sideBySide && below.top > r.top && below.top < r.Bottom()) {
      r.height = below.top - r.top;
    }
  }
  return r;
}

int FittingDpi(const WindowLayout& window, int dpi, const Rect& workArea, int frameWidth,
               int frameHeight) {
  // Below this the text could not be read anyway.
  constexpr int kLowest = 48;
  int fitting = dpi;
  // Only ever lowers the DPI; one already at or below the limit is returned as it is.
  while (fitting > kLowest &&
         (TwipsToPixels(window.clientWidthTwips, fitting) + frameWidth > workArea.width ||
          TwipsToPixels(window.clientHeightTwips, fitting) + frameHeight > workArea.height)) {
    --fitting;
  }
  return fitting;
}

Rect KeepInWorkArea(const Rect& window, const Rect& workArea) {
  Rect r = window;
  if (r.Right() > workArea.Right()) r.left = workArea.Right() - r.width;
  if (r.Bottom() > workArea.Bottom()) r.top = workArea.Bottom() - r.height;
  // Left and top are settled last, so a window larger than the work area keeps its top left corner
  // visible.
  r.left = std::max(r.left, workArea.left);
  r.top = std::max(r.top, workArea.top);
  return r;
}

int ControlWidthForText(const ControlLayout& control, int textWidth, int dpi) {
  const int width = TwipsToPixels(control.twips.width, dpi);
  // Also keeps the clamp's lower bound from exceeding its upper one.
  if (control.growTwips <= control.twips.width) return width;
  return std::clamp(textWidth, width, TwipsToPixels(control.growTwips, dpi));
}

}  // namespace orvane
