#pragma once

#include <QFont>
#include <QRect>

// Window layouts are given in twips: 1/1440 inch, 15 to a pixel at 96 dots per inch.
namespace orvane {

int TwipsToPixels(int twips, double logicalDpi);

// A control's place and size in twips, in pixels at logicalDpi.
QRect TwipsRect(int left, int top, int width, int height, double logicalDpi);

// The font the layouts were drawn for: 8 points.
QFont LayoutFont(QFont base);

// The enlarged preview: the screen's full width at 16:9, centred vertically (on a
// screen wider than 16:9 it reaches beyond the top and bottom edges).
QRect EnlargedPreviewGeometry(const QRect& screen);

}  // namespace orvane
