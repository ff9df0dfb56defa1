/*
 * Shows a picture in a frameless tool window that deletes itself once closed, by a left click on
 * the image or on the window itself.
 */
#include "shell/frm_img_prev.h"

#include <QMouseEvent>

#include "shell/clickable_image.h"

namespace orvane {

FrmImgPrev::FrmImgPrev(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), imgPrev_(new ClickableImage(this)) {
  setObjectName("frmImgPrev");
  setWindowTitle("Form2");
  setAttribute(Qt::WA_DeleteOnClose);
  imgPrev_->setObjectName("imgPrev");
  imgPrev_->move(0, 0);
  imgPrev_->onClick = [this] { close(); };
}

void FrmImgPrev::ShowPicture(const QPixmap& picture, const QRect& geometry) {
  show();
  setGeometry(geometry);
  // The image uses the window's own coordinates, so it starts at 0, 0 even when geometry starts at
  // 100, 50 on the screen.
  imgPrev_->setGeometry(0, 0, geometry.width(), geometry.height());
  imgPrev_->setPixmap(picture);
  move(geometry.topLeft());
  raise();
  activateWindow();
}

void FrmImgPrev::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) close();
}

}  // namespace orvane
