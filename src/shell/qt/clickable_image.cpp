/*
 * Stretches its picture to the label and calls onClick for a left release inside it; a press
 * dragged off the image does nothing.
 */
#include "shell/qt/clickable_image.h"

#include <QMouseEvent>

namespace orvane::qt {

ClickableImage::ClickableImage(QWidget* parent) : QLabel(parent) { setScaledContents(true); }

void ClickableImage::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      onClick) {
    onClick();
  }
}

}  // namespace orvane::qt
