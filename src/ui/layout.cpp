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

Rect ControlPixels(const WindowLayout& window, const ControlLayout& control, int dpi) {
  Rect r = TwipsToPixels(control.twips, dpi);
  const int clientWidth = TwipsToPixels(window.clientWidthTwips, dpi);
  if (r.Right() > clientWidth) r.width = std::max(0, clientWidth - 2 * r.left);
  return r;
}

int ControlWidthForText(const ControlLayout& control, int textWidth, int dpi) {
  const int width = TwipsToPixels(control.twips.width, dpi);
  if (control.growTwips <= control.twips.width) return width;
  return std::clamp(textWidth, width, TwipsToPixels(control.growTwips, dpi));
}

}  // namespace orvane
