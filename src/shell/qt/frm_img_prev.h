#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

namespace orvane::qt {

class ClickableImage;

// The enlarged preview: borderless, not in the taskbar; reports a click on it.
class FrmImgPrev : public QWidget {
 public:
  explicit FrmImgPrev(QWidget* parent = nullptr);

  // Shows picture stretched over geometry (screen coordinates).
  void ShowPicture(const QPixmap& picture, const QRect& geometry);

  std::function<void()> onClick;
  std::function<void()> onEscape;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ClickableImage* imgPrev_;
};

}  // namespace orvane::qt
