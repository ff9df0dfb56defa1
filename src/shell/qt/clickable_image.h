#pragma once

#include <QLabel>
#include <functional>

namespace orvane::qt {

// A picture control that stretches its picture to its own size and reports clicks.
class ClickableImage : public QLabel {
 public:
  explicit ClickableImage(QWidget* parent = nullptr);

  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace orvane::qt
