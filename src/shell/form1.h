#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "platform/fs.h"
#include "shell/frm_char.h"
#include "shell/frm_img_prev.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace orvane {

class ActionRunner;
class ClickableImage;

// The main window: the pending and installed package lists, install and removal,
// the package's description and preview, and the way to the character sorter.
class Form1 : public QWidget {
 public:
  explicit Form1(ActionRunner& runner, QWidget* parent = nullptr);
  ~Form1() override;

  // Lists the package files of both folders again.
  void RefreshLists();
  // Shows the description and preview of the package selected in one list.
  void ShowPackageInfo(bool installedList);

  void Install();
  void UnInstall();
  void EnlargePreview();
  void OpenCharacterSorter();

  bool HasPreview() const { return !preview_.isNull(); }
  FrmImgPrev* EnlargedPreview() const { return enlarged_; }
  FrmChar* CharacterSorter() const { return sorter_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::optional<Path> SelectedPackage(bool installedList) const;

  ActionRunner& runner_;
  QListWidget* fileInstall_;
  QListWidget* fileUninstall_;
  QPushButton* cmdInstall_;
  QPushButton* cmdUnInstall_;
  QCheckBox* chkFilesOnly_;
  ClickableImage* imgPrev_;
  QPlainTextEdit* txtDesc_;
  QPushButton* cmdChar_;
  QPixmap preview_;
  QPointer<FrmImgPrev> enlarged_;
  QPointer<FrmChar> sorter_;
};

}  // namespace orvane
