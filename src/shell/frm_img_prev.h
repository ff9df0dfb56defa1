#pragma once

#include <QPixmap>
#include <QWidget>

namespace orvane {

class ClickableImage;

// The enlarged preview: borderless, not in the taskbar, closed by a click.
class FrmImgPrev : public QWidget {
 public:
  explicit FrmImgPrev(QWidget* parent = nullptr);

  // Shows picture stretched over geometry (screen coordinates).
  void ShowPicture(const QPixmap& picture, const QRect& geometry);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ClickableImage* imgPrev_;
};

}  // namespace orvane
