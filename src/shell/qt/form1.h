/*
 * Joins a QWidget to the Form1View interface: the orvane::Form1 in logic_ decides what happens,
 * and the overrides are how it reaches the widgets. The caller supplies the ActionRunner, which is
 * kept by reference and so must outlive the window. The enlarged preview and the sorter are
 * separate windows, tracked here only for as long as they exist.
 */
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "shell/qt/frm_char.h"
#include "shell/qt/frm_img_prev.h"
#include "ui/form1.h"

class QCheckBox;
class QListWidget;
class QPlainTextEdit;
class QLabel;
class QPushButton;

namespace orvane::qt {

class ClickableImage;

// The main window in Qt; what it does is orvane::Form1.
class Form1 : public QWidget, public Form1View {
 public:
  explicit Form1(ActionRunner& runner, QWidget* parent = nullptr);
  ~Form1() override;

  // Refers to an object the window owns, so the reference must not outlive the window. main queues
  // AddPackages with the form as the timer's context, which drops the call if the form goes first.
  orvane::Form1& Logic() { return *logic_; }
  // Null until a preview window has been made, and again once it is destroyed.
  FrmImgPrev* EnlargedPreview() const { return enlarged_; }
  FrmChar* CharacterSorter() const { return sorter_; }

  void ShowPackageNames(PackageList which, const std::vector<std::string>& names) override;
  int SelectedPackage(PackageList which) const override;
  void SelectPackage(PackageList which, int index) override;
  bool FilesOnly() const override;
  void ShowDescription(std::string_view text) override;
  bool ShowPreview(std::string_view jpeg) override;
  Rect Screen() const override;
  void ShowEnlargedPreview(const Rect& geometry) override;
  void CloseEnlargedPreview() override;
  bool SorterOpen() const override;
  orvane::FrmChar& OpenSorter() override;
  void RaiseSorter() override;
  bool CloseSorter() override;
  void ShowCaption(std::string_view caption) override;
  void ShowAttention(std::string_view text) override;
  void CloseWindow() override;
  void EnableActionControls(bool enabled) override;
  // The dpi its layout is drawn at (see FittingLayoutDpi).
  int LayoutDpi() const { return layoutDpi_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QListWidget* List(PackageList which) const;

  ActionRunner& runner_;
  QListWidget* fileInstall_;
  QPushButton* cmdInstall_;
  QListWidget* fileUninstall_;
  QCheckBox* chkFilesOnly_;
  QPushButton* cmdUnInstall_;
  ClickableImage* imgPrev_;
  QPlainTextEdit* txtDesc_;
  QPushButton* cmdChar_;
  QPushButton* cmdAdd_;
  QLabel* lblAttention_;
  QPushButton* cmdReapply_;
  QPushButton* cmdRestore_;
  QPixmap preview_;
  // This window and the sorter set WA_DeleteOnClose and so delete themselves; a plain pointer
  // would dangle after a close, while a QPointer turns null.
  QPointer<FrmImgPrev> enlarged_;
  QPointer<FrmChar> sorter_;
  std::unique_ptr<orvane::Form1> logic_;
  int layoutDpi_ = 96;
};

}  // namespace orvane::qt
