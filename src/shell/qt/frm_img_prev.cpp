/*
 * Shows a picture over a given screen rectangle in a borderless window and reports left clicks and
 * Esc through callbacks. Nothing here closes the window; that is left to whoever sets onClick and
 * onEscape.
 */
#include "shell/qt/frm_img_prev.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "shell/qt/clickable_image.h"
#include "ui/layout.h"

namespace orvane::qt {

FrmImgPrev::FrmImgPrev(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), imgPrev_(new ClickableImage(this)) {
  setObjectName("frmImgPrev");
  setWindowTitle(QString::fromLatin1(kFrmImgPrevCaption.data(), kFrmImgPrevCaption.size()));
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  imgPrev_->setObjectName("imgPrev");
  imgPrev_->move(0, 0);
  // Looks onClick up at the time of the click, so it can be set after construction.
  imgPrev_->onClick = [this] {
    if (onClick) onClick();
  };
}

void FrmImgPrev::ShowPicture(const QPixmap& picture, const QRect& geometry) {
  show();
  setGeometry(geometry);
  imgPrev_->setGeometry(0, 0, geometry.width(), geometry.height());
  imgPrev_->setPixmap(picture);
  move(geometry.topLeft());
  raise();
  activateWindow();
  setFocus();
}

void FrmImgPrev::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // Calling an empty std::function throws, hence the test.
  if (event->button() == Qt::LeftButton && onClick) onClick();
}

void FrmImgPrev::keyPressEvent(QKeyEvent* event) {
  // Without a handler, Esc takes QWidget's usual path.
  if (event->key() == Qt::Key_Escape && onEscape) {
    onEscape();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace orvane::qt
