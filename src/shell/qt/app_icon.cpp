/*
 * Draws the icon afresh at five sizes, each shape scaled from the side length.
 */
#include "shell/qt/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace orvane::qt {

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x8a, 0x1c, 0x14));
    painter.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, s * 0.12));
    // The ring is centred: 0.22 + 0.56 + 0.22 makes the full side.
    painter.drawEllipse(QRectF(s * 0.22, s * 0.22, s * 0.56, s * 0.56));
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace orvane::qt
