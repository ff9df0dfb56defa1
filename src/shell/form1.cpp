/*
 * Builds the package window and turns its clicks into work for the runner. A click or a keyboard
 * move in either list reads the chosen package's picture and description straight away, while
 * installing and removing go through ActionRunner::Run and then list both folders again. A chosen
 * row becomes a path in SelectedPackage, from the name bytes stored with the item. The sorter and
 * the enlarged preview are separate windows, watched through pointers that turn null when those
 * windows delete themselves.
 */
#include "shell/form1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "install/install_package.h"
#include "package/package_info.h"
#include "package/package_lists.h"
#include "platform/error.h"
#include "removal/uninstall_package.h"
#include "shell/action_runner.h"
#include "shell/clickable_image.h"
#include "shell/frm_char.h"
#include "shell/frm_img_prev.h"
#include "shell/text_bytes.h"
#include "shell/twips.h"

namespace orvane {
namespace {

// Where an item keeps the package file's name as raw bytes, next to the text it displays.
constexpr int kNameRole = Qt::UserRole;

QLabel* AddLabel(QWidget* parent, const char* name, const char* text, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  return label;
}

// Lists the package files of folder; a folder that cannot be read shows as an empty
// list and its reason is returned for the person.
std::string FillList(QListWidget* list, const Path& folder) {
  // Cleared before the folder is read, so a failure leaves no names from an earlier listing.
  list->clear();
  std::vector<std::string> names;
  try {
    names = ListPackageFiles(folder);
  } catch (const Error& e) {
    return e.what();
  }
  for (const auto& name : names) {
    auto* item = new QListWidgetItem(DisplayText(name), list);
    // SelectedPackage builds the path from these bytes, so it does not depend on the display text
    // converting back to the same name.
    item->setData(kNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
  }
  return {};
}

}  // namespace

Form1::Form1(ActionRunner& runner, QWidget* parent)
    : QWidget(parent),
      runner_(runner),
      fileInstall_(new QListWidget(this)),
      fileUninstall_(new QListWidget(this)),
      cmdInstall_(new QPushButton("&Install", this)),
      cmdUnInstall_(new QPushButton("&UnInstall", this)),
      chkFilesOnly_(new QCheckBox("Remove Files ONLY (Leave ini entries)", this)),
      imgPrev_(new ClickableImage(this)),
      txtDesc_(new QPlainTextEdit("Text1", this)),
      cmdChar_(new QPushButton("Character Sorting Tool", this)) {
  setObjectName("Form1");
  setWindowTitle("Orvane DLC Manager 2.5 Beta by Telmar");
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The layout is in twips, 1440 to the inch: at 96 dpi, 8910 by 6690 twips make a window of 594
  // by 446 pixels. 96 also serves when there is no screen to ask.
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  setFixedSize(TwipsToPixels(8910, dpi), TwipsToPixels(6690, dpi));
  setFont(LayoutFont(font()));

  AddLabel(this, "Label1", "Select a Package to Install:", TwipsRect(240, 240, 2775, 255, dpi));
  fileInstall_->setObjectName("FileInstall");
  fileInstall_->setGeometry(TwipsRect(120, 600, 4215, 2235, dpi));
  cmdInstall_->setObjectName("cmdInstall");
  cmdInstall_->setGeometry(TwipsRect(120, 2880, 4215, 375, dpi));
  AddLabel(this, "Label4", "Select a Package to UnInstall:", TwipsRect(120, 3360, 2775, 255, dpi));
  fileUninstall_->setObjectName("fileUninstall");
  fileUninstall_->setGeometry(TwipsRect(120, 3720, 4215, 2235, dpi));
  chkFilesOnly_->setObjectName("chkFilesOnly");
  // Widened to its text where the font is wider than the one the layout was drawn
  // with; the column has room up to the right-hand controls.
  QRect checkBox = TwipsRect(120, 6000, 3375, 255, dpi);
  // At 96 dpi the width stays between 225 and 281 pixels: a text needing 250 gets 250, and one
  // needing 300 is held at 281.
  checkBox.setWidth(
      std::clamp(chkFilesOnly_->sizeHint().width(), checkBox.width(), TwipsToPixels(4215, dpi)));
  chkFilesOnly_->setGeometry(checkBox);
  cmdUnInstall_->setObjectName("cmdUnInstall");
  cmdUnInstall_->setGeometry(TwipsRect(120, 6240, 4215, 375, dpi));
  AddLabel(this, "Label3", "Preview: (Click to Enlarge)", TwipsRect(4440, 240, 2775, 255, dpi));
  imgPrev_->setObjectName("imgPrev");
  imgPrev_->setGeometry(TwipsRect(4440, 600, 4335, 2430, dpi));
  AddLabel(this, "Label2", "Package Description:", TwipsRect(4440, 3120, 2775, 255, dpi));
  txtDesc_->setObjectName("txtDesc");
  txtDesc_->setGeometry(TwipsRect(4440, 3360, 4335, 2595, dpi));
  cmdChar_->setObjectName("cmdChar");
  cmdChar_->setGeometry(TwipsRect(4680, 6240, 3855, 375, dpi));

  // Only these buttons are handed to the runner. The lists and the check box still answer during
  // an action, so Install and UnInstall settle their choices before calling Run.
  for (QWidget* control : {static_cast<QWidget*>(cmdInstall_), static_cast<QWidget*>(cmdUnInstall_),
                           static_cast<QWidget*>(cmdChar_)}) {
    runner_.AddActionControl(control);
  }

  // A click on the row that is already current changes no row, so clicks need their own connection
  // besides currentRowChanged.
  connect(fileInstall_, &QListWidget::itemClicked, this, [this] { ShowPackageInfo(false); });
  connect(fileUninstall_, &QListWidget::itemClicked, this, [this] { ShowPackageInfo(true); });
  // The keyboard moves the selection too; show what it lands on. Tabbing into a list
  // makes an item current without selecting it: nothing to show then.
  connect(fileInstall_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && fileInstall_->hasFocus() && fileInstall_->item(row)->isSelected()) {
      ShowPackageInfo(false);
    }
  });
  connect(fileUninstall_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && fileUninstall_->hasFocus() && fileUninstall_->item(row)->isSelected()) {
      ShowPackageInfo(true);
    }
  });
  connect(cmdInstall_, &QPushButton::clicked, this, [this] { Install(); });
  connect(cmdUnInstall_, &QPushButton::clicked, this, [this] { UnInstall(); });
  connect(cmdChar_, &QPushButton::clicked, this, [this] { OpenCharacterSorter(); });
  imgPrev_->onClick = [this] { EnlargePreview(); };

  RefreshLists();
}

Form1::~Form1() {
  // Both windows are created without a parent, so Qt does not delete them along with this one. If
  // one has already closed and deleted itself, its QPointer is null and the delete does nothing.
  delete sorter_;
  delete enlarged_;
}

void Form1::RefreshLists() {
  std::string problems;
  // Both folders are read before anything is shown, so two unreadable folders give one message
  // with two lines instead of two messages. This also works outside an action, when the runner may
  // have no progress window yet.
  for (const auto& problem : {FillList(fileInstall_, runner_.Game().PendingFolder()),
                              FillList(fileUninstall_, runner_.Game().InstalledFolder())}) {
    if (!problem.empty()) problems += (problems.empty() ? "" : "\r\n") + problem;
  }
  if (!problems.empty()) runner_.ShowMessage(problems, kAppTitle, Icon::Warning);
}

std::optional<Path> Form1::SelectedPackage(bool installedList) const {
  const QListWidget* list = installedList ? fileUninstall_ : fileInstall_;
  const QListWidgetItem* item = list->currentItem();
  // The current item need not be selected, for example after tabbing into the list, and then it
  // does not count as a choice.
  if (item == nullptr || !item->isSelected()) return std::nullopt;
  const QByteArray name = item->data(kNameRole).toByteArray();
  const Path folder =
      installedList ? runner_.Game().InstalledFolder() : runner_.Game().PendingFolder();
  return folder / PathFromBytes(std::string_view(name.constData(), name.size()));
}

void Form1::ShowPackageInfo(bool installedList) {
  // The old picture goes first, so it cannot stay beside another package when nothing is selected,
  // the package has no picture or reading fails. The full-size pixmap is kept in preview_ for
  // EnlargePreview.
  preview_ = QPixmap();
  imgPrev_->clear();
  const auto packagePath = SelectedPackage(installedList);
  if (!packagePath) return;
  try {
    if (const auto picture = PackagePreviewPath(*packagePath)) {
      const std::string bytes = ReadFile(*picture);
      // A picture that does not decode leaves the preview empty.
      if (preview_.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                static_cast<uint>(bytes.size()))) {
        imgPrev_->setPixmap(preview_);
      }
    }
    txtDesc_->setPlainText(DisplayText(PackageDescription(*packagePath)));
  } catch (const Error& e) {
    runner_.Dialogs().ShowMessage(e.what(), kAppTitle, Icon::Critical);
  }
}

void Form1::Install() {
  const auto packagePath = SelectedPackage(false);
  if (!packagePath) return;
  // Run calls the action before it returns, so capturing the local path by reference is sound.
  const bool ran = runner_.Run("Installing the package", [&] {
    static_cast<void>(InstallPackageFile(runner_.Cycle(), runner_, *packagePath));
  });
  // Run also returns true when the action failed with a message, so the lists are read again after
  // a failure too. It returns false only when another action was running and nothing was done.
  if (ran) RefreshLists();
}

void Form1::UnInstall() {
  const auto packagePath = SelectedPackage(true);
  if (!packagePath) return;
  // Read before the action starts, so ticking the box while events are pumped does not change a
  // removal under way.
  const RemovalScope scope =
      chkFilesOnly_->isChecked() ? RemovalScope::FilesOnly : RemovalScope::Everything;
  const bool ran = runner_.Run("Removing the package", [&] {
    // The outcome has been told to the person; the lists show what it left.
    static_cast<void>(UninstallPackageFile(runner_.Cycle(), runner_, *packagePath, scope));
  });
  if (ran) RefreshLists();
}

void Form1::EnlargePreview() {
  if (preview_.isNull()) return;
  // A preview window that is still open is reused and gets the new picture; after it has closed,
  // the pointer is null and a new one is made.
  if (!enlarged_) enlarged_ = new FrmImgPrev();
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  enlarged_->ShowPicture(preview_, EnlargedPreviewGeometry(screen->geometry()));
}

void Form1::OpenCharacterSorter() {
  // At most one sorter exists: an open one is brought to the front with its list and any edits
  // untouched, not loaded again.
  if (sorter_) {
    sorter_->show();
    sorter_->raise();
    sorter_->activateWindow();
    return;
  }
  // While busy, Run would refuse LoadList, and the new window would come up with an empty list.
  if (runner_.Busy()) return;
  sorter_ = new FrmChar(runner_);
  sorter_->show();
  sorter_->LoadList();
}

void Form1::closeEvent(QCloseEvent* event) {
  // Events are handled while an action runs, so a close request can arrive in the middle of one;
  // it is dropped and has to be made again.
  if (runner_.Busy()) {
    event->ignore();
    return;
  }
  // These are top-level windows of their own, and left open they would keep the application
  // running after the main window closed.
  if (sorter_) sorter_->close();
  if (enlarged_) enlarged_->close();
  QWidget::closeEvent(event);
}

}  // namespace orvane
