#pragma once

#include <QWidget>
#include <memory>

#include "ui/frm_char.h"

class QListWidget;
class QPushButton;

namespace orvane::qt {

// The character content ID sorter window in Qt; what it does is orvane::FrmChar.
class FrmChar : public QWidget, public FrmCharView {
 public:
  explicit FrmChar(ActionRunner& runner, QWidget* parent = nullptr);
  ~FrmChar() override;

  orvane::FrmChar& Logic() { return *logic_; }

  void ShowItems(const std::vector<std::string>& items) override;
  void EnableActionControls(bool enabled) override;
  // The dpi its layout is drawn at (see FittingLayoutDpi).
  int LayoutDpi() const { return layoutDpi_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QListWidget* lstChar_;
  QPushButton* cmdLoad_;
  QPushButton* cmdSave_;
  std::unique_ptr<orvane::FrmChar> logic_;
  int layoutDpi_ = 96;
};

}  // namespace orvane::qt
