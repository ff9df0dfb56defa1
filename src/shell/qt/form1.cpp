/*
 * Supplies the widgets for a separate logic object, orvane::Form1, which is given this window to
 * work through. Clicks, keys, drops and activation are passed to the logic, and the logic calls
 * back into the methods here to fill lists, show text and pictures and open or close the other
 * windows. Packages pass between the two as a list and a row number, not as paths. Deciding what
 * an action does is left to the logic; this side keeps only the state of the widgets.
 */
#include "shell/qt/form1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include "shell/qt/clickable_image.h"
#include "shell/qt/geometry.h"
#include "shell/qt/qt_host.h"
#include "shell/qt/text_bytes.h"
#include "ui/layout.h"

namespace orvane::qt {
namespace {

constexpr const WindowLayout& kLayout = kForm1Layout;

// The local files and folders of a drag.
std::vector<Path> DroppedPaths(const QMimeData* data) {
  std::vector<Path> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  // Links that are not local files are skipped, so a mixed drag gives only its local paths, and
  // one with web links alone gives an empty list.
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(TextPath(url.toLocalFile()));
  }
  return paths;
}

void AddLabel(QWidget* parent, std::string_view name, int dpi) {
  auto* label = new QLabel(ControlText(kLayout, name), parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(label, kLayout, name, dpi);
}

}  // namespace

// Widgets are made in tab order.
Form1::Form1(ActionRunner& runner, QWidget* parent) : QWidget(parent), runner_(runner) {
  // Chosen once and used for every control, so the window and its contents are scaled alike.
  const int dpi = FittingLayoutDpi(kLayout);
  layoutDpi_ = dpi;
  SetUpWindow(this, kLayout, dpi);

  AddLabel(this, "Label1", dpi);
  fileInstall_ = new QListWidget(this);
  Place(fileInstall_, kLayout, "FileInstall", dpi);
  cmdInstall_ = new QPushButton(ControlText(kLayout, "cmdInstall"), this);
  Place(cmdInstall_, kLayout, "cmdInstall", dpi);
  AddLabel(this, "Label4", dpi);
  fileUninstall_ = new QListWidget(this);
  Place(fileUninstall_, kLayout, "fileUninstall", dpi);
  chkFilesOnly_ = new QCheckBox(ControlText(kLayout, "chkFilesOnly"), this);
  Place(chkFilesOnly_, kLayout, "chkFilesOnly", dpi);
  // Comes after Place, which sets the laid-out size: only the width is fitted to the text here,
  // and the height is kept.
  chkFilesOnly_->resize(
      ControlWidthForText(Control(kLayout, "chkFilesOnly"), chkFilesOnly_->sizeHint().width(), dpi),
      chkFilesOnly_->height());
  cmdUnInstall_ = new QPushButton(ControlText(kLayout, "cmdUnInstall"), this);
  Place(cmdUnInstall_, kLayout, "cmdUnInstall", dpi);
  AddLabel(this, "Label3", dpi);
  imgPrev_ = new ClickableImage(this);
  Place(imgPrev_, kLayout, "imgPrev", dpi);
  AddLabel(this, "Label2", dpi);
  txtDesc_ = new QPlainTextEdit(ControlText(kLayout, "txtDesc"), this);
  txtDesc_->setReadOnly(true);
  // Tab leaves the description for the next control instead of being taken by the text box.
  txtDesc_->setTabChangesFocus(true);
  Place(txtDesc_, kLayout, "txtDesc", dpi);
  cmdChar_ = new QPushButton(ControlText(kLayout, "cmdChar"), this);
  Place(cmdChar_, kLayout, "cmdChar", dpi);
  cmdAdd_ = new QPushButton(ControlText(kLayout, "cmdAdd"), this);
  Place(cmdAdd_, kLayout, "cmdAdd", dpi);
  lblAttention_ = new QLabel(this);
  lblAttention_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(lblAttention_, kLayout, "lblAttention", dpi);
  cmdReapply_ = new QPushButton(ControlText(kLayout, "cmdReapply"), this);
  Place(cmdReapply_, kLayout, "cmdReapply", dpi);
  cmdRestore_ = new QPushButton(ControlText(kLayout, "cmdRestore"), this);
  Place(cmdRestore_, kLayout, "cmdRestore", dpi);
  setAcceptDrops(true);

  // The logic receives this window, so the widgets it may touch have to exist by now; the handlers
  // connected below use logic_, so it cannot come later either.
  logic_ = std::make_unique<orvane::Form1>(runner_, *this);

  // Clicking the row that is already current does not change the row, so clicks are connected
  // separately from currentRowChanged.
  connect(fileInstall_, &QListWidget::itemClicked, this,
          [this] { logic_->ShowPackageInfo(PackageList::Pending); });
  connect(fileUninstall_, &QListWidget::itemClicked, this,
          [this] { logic_->ShowPackageInfo(PackageList::Installed); });
  // The keyboard moves the selection too; show what it lands on. Tabbing into a list
  // makes an item current without selecting it: nothing to show then.
  for (const PackageList which : {PackageList::Pending, PackageList::Installed}) {
    QListWidget* list = List(which);
    // list and which are captured by value, because the loop variables are gone when the signal
    // arrives.
    connect(list, &QListWidget::currentRowChanged, this, [this, list, which](int row) {
      if (row >= 0 && list->hasFocus() && list->item(row)->isSelected()) {
        logic_->ShowPackageInfo(which);
      }
    });
  }
  connect(cmdInstall_, &QPushButton::clicked, this, [this] { logic_->Install(); });
  connect(cmdUnInstall_, &QPushButton::clicked, this, [this] { logic_->UnInstall(); });
  connect(cmdChar_, &QPushButton::clicked, this, [this] { logic_->OpenCharacterSorter(); });
  connect(cmdAdd_, &QPushButton::clicked, this, [this] { logic_->AddPackageClicked(); });
  connect(cmdReapply_, &QPushButton::clicked, this, [this] { logic_->ReapplyPackages(); });
  connect(cmdRestore_, &QPushButton::clicked, this, [this] { logic_->RestoreOriginals(); });
  auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
  connect(refresh, &QShortcut::activated, this, [this] {
    // The shortcut is not among the controls that EnableActionControls switches off, so it has to
    // check for a running action itself.
    if (!runner_.Busy()) logic_->RefreshLists();
  });
  imgPrev_->onClick = [this] { logic_->EnlargePreview(); };

  // Comes last, when the widgets, the logic and the connections are all in place.
  logic_->Load();
}

Form1::~Form1() {
  // The other windows go first, since the preview's callbacks use logic_. The logic goes next,
  // while the list and text widgets it works through still exist; those are deleted later by the
  // QWidget base.
  delete sorter_;
  delete enlarged_;
  logic_.reset();
}

QListWidget* Form1::List(PackageList which) const {
  return which == PackageList::Installed ? fileUninstall_ : fileInstall_;
}

void Form1::ShowPackageNames(PackageList which, const std::vector<std::string>& names) {
  QListWidget* list = List(which);
  list->clear();
  // Rows keep the order of names, so the row number that SelectedPackage returns is an index into
  // the same vector.
  for (const auto& name : names) list->addItem(DisplayText(name));
}

int Form1::SelectedPackage(PackageList which) const {
  const QListWidget* list = List(which);
  const QListWidgetItem* item = list->currentItem();
  // -1 stands for no choice. An item that is merely current, as after tabbing into the list,
  // counts as none.
  if (item == nullptr || !item->isSelected()) return -1;
  return list->row(item);
}

void Form1::SelectPackage(PackageList which, int index) {
  QListWidget* list = List(which);
  // Without the blocker, a selection made by the logic in a focused list would come back through
  // currentRowChanged as another ShowPackageInfo call.
  const QSignalBlocker quiet(list);
  list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

bool Form1::FilesOnly() const { return chkFilesOnly_->isChecked(); }

void Form1::ShowDescription(std::string_view text) { txtDesc_->setPlainText(DisplayText(text)); }

bool Form1::ShowPreview(std::string_view jpeg) {
  // The previous picture is dropped in every case. Empty input just clears the preview and counts
  // as success; false means that there were bytes but they did not decode.
  preview_ = QPixmap();
  imgPrev_->clear();
  if (jpeg.empty()) return true;
  if (!preview_.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()),
                             static_cast<uint>(jpeg.size()))) {
    return false;
  }
  imgPrev_->setPixmap(preview_);
  return true;
}

Rect Form1::Screen() const {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  return FromQRect(screen->geometry());
}

void Form1::ShowEnlargedPreview(const Rect& geometry) {
  // The pointer is null before the first use and again after the window has been deleted, and each
  // new window needs its callbacks set. One that still exists only gets the new picture and place.
  if (!enlarged_) {
    enlarged_ = new FrmImgPrev();
    enlarged_->onClick = [this] { logic_->EnlargedPreviewClicked(); };
    enlarged_->onEscape = [this] { logic_->EnlargedPreviewEscape(); };
  }
  enlarged_->ShowPicture(preview_, ToQRect(geometry));
}

void Form1::CloseEnlargedPreview() {
  if (enlarged_) enlarged_->close();
}

bool Form1::SorterOpen() const { return !sorter_.isNull(); }

orvane::FrmChar& Form1::OpenSorter() {
  // Call this only when SorterOpen is false: the pointer is overwritten, and the destructor would
  // no longer know of an earlier window.
  sorter_ = new FrmChar(runner_);
  sorter_->show();
  return sorter_->Logic();
}

void Form1::RaiseSorter() {
  // Needs an existing sorter, as the pointer is used without a test.
  sorter_->show();
  sorter_->raise();
  sorter_->activateWindow();
}

// True when no sorter is left in the way, including when none was open; false when the sorter
// refused to close.
bool Form1::CloseSorter() { return !sorter_ || sorter_->close(); }

void Form1::ShowCaption(std::string_view caption) { setWindowTitle(DisplayText(caption)); }

void Form1::ShowAttention(std::string_view text) {
  lblAttention_->setText(DisplayText(text));
  lblAttention_->setToolTip(DisplayText(text));
}

void Form1::CloseWindow() {
  // Queued, so the window closes from the event loop after the calling code has returned, not in
  // the middle of it.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void Form1::EnableActionControls(bool enabled) {
  // Everything the person could click; the description stays readable.
  for (QWidget* control :
       {static_cast<QWidget*>(fileInstall_), static_cast<QWidget*>(cmdInstall_),
        static_cast<QWidget*>(fileUninstall_), static_cast<QWidget*>(chkFilesOnly_),
        static_cast<QWidget*>(cmdUnInstall_), static_cast<QWidget*>(imgPrev_),
        static_cast<QWidget*>(cmdChar_), static_cast<QWidget*>(cmdAdd_),
        static_cast<QWidget*>(cmdReapply_), static_cast<QWidget*>(cmdRestore_)}) {
    // Sets all of them alike and remembers no earlier state. F5 and dragEnterEvent are not covered
    // by this and ask Busy themselves.
    control->setEnabled(enabled);
  }
}

void Form1::closeEvent(QCloseEvent* event) {
  // The logic decides whether the window may go; an ignored event leaves it open.
  if (!logic_->QueryClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void Form1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Whatever happened in the folders while the person was elsewhere.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) logic_->FoldersChanged();
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that is not accepted here brings no drop event later, so this is where a busy program
  // turns files away.
  if (!runner_.Busy() && AcceptsDrop(DroppedPaths(event->mimeData()))) {
    event->acceptProposedAction();
  }
}

void Form1::dropEvent(QDropEvent* event) {
  // The paths are copied out now, because the event and its data are gone when the timer fires.
  // The timer is tied to this window and does not fire if the window is destroyed first.
  std::vector<Path> paths = DroppedPaths(event->mimeData());
  if (!AcceptsDrop(paths)) return;
  event->acceptProposedAction();
  // The drag ends first: its source is not kept waiting for the messages.
  QTimer::singleShot(0, this, [this, paths = std::move(paths)] { logic_->Dropped(paths); });
}

}  // namespace orvane::qt
