/*
 * Carries out the Toolkit calls with Qt: message boxes, choosers, a progress window, a folder
 * watch and turns of the event loop. Most dialogs open over the window Owner picks, and those run
 * with exec() here lay an arrow cursor over a busy one until they return. An action can run on the
 * GUI thread and still keep the windows alive by calling PumpEvents, Repaint or WaitForEvents,
 * while Post queues a call for a later turn of the loop.
 */
#include "shell/qt/qt_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

#include "shell/qt/text_bytes.h"

namespace orvane::qt {

// A small window over the window of the action: what it does, a bar, and Cancel
// while the action may still be cancelled. Neither its close nor Esc hides it.
class ProgressWindow : public QDialog {
 public:
  explicit ProgressWindow(QWidget* owner) : QDialog(owner) {
    setObjectName("progress");
    setWindowTitle(QString::fromLatin1(kAppTitle.data(), kAppTitle.size()));
    // A caption and nothing else: no close, minimize or help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName("stage");
    // Keeps a stage text that contains markup characters from being drawn as rich text.
    label_->setTextFormat(Qt::PlainText);
    layout->addWidget(label_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("bar");
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName("cancel");
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, [this] {
      if (onCancel) onCancel();
    });
  }

  void Show(const ProgressState& state) {
    label_->setText(DisplayText(state.stage));
    // done is a fraction: 0.25 sets the bar to 250 of 1000. Without a value, the range 0 to 0
    // makes Qt draw a bar that shows activity but no amount.
    if (state.done) {
      bar_->setRange(0, 1000);
      bar_->setValue(static_cast<int>(*state.done * 1000));
    } else {
      bar_->setRange(0, 0);
    }
    cancel_->setEnabled(state.cancellable);
    // Size and place are set only when the window appears, so it does not jump about as the stages
    // change.
    if (!isVisible()) {
      adjustSize();
      // Centred over the window the action belongs to.
      if (const QWidget* over = parentWidget()) {
        move(over->frameGeometry().center() - rect().center());
      }
      show();
    }
    raise();
  }

  std::function<void()> onCancel;

 protected:
  // QDialog sends Esc here. It counts as a click on Cancel while that is enabled and is dropped
  // otherwise; the base version is not called because it would hide the window while the action
  // still runs.
  void reject() override {
    if (cancel_->isEnabled()) cancel_->click();
  }
  void closeEvent(QCloseEvent* event) override { event->ignore(); }

 private:
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

namespace {

QMessageBox::Icon BoxIcon(Icon icon) {
  switch (icon) {
    case Icon::Critical:
      return QMessageBox::Critical;
    case Icon::Warning:
      return QMessageBox::Warning;
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// The folders' changes come in bursts (a copy writes, renames, writes again): one
// call once they have settled a moment.
class QtFolderWatch : public FolderWatch {
 public:
  QtFolderWatch(const std::vector<Path>& folders, std::function<void()> changed)
      : changed_(std::move(changed)) {
    for (const Path& folder : folders) folders_ << PathText(folder);
    settle_.setSingleShot(true);
    settle_.setInterval(150);
    // The connection has no receiver object and lasts as long as its sender. Both senders are
    // members, so the captured this cannot outlive the watch.
    QObject::connect(&settle_, &QTimer::timeout, [this] {
      // Comes before the call, so that a folder which has returned is already watched when
      // changed_ runs.
      Watch();
      changed_();
    });
    // Starting a running timer begins its 150 ms anew: changes at 0, 100 and 200 ms give one call
    // at about 350 ms.
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, [this] { settle_.start(); });
    Watch();
  }

 private:
  // A folder that went and came back is watched again.
  void Watch() {
    // The watcher drops a folder that is removed from disk, so folders_ keeps the full list to
    // compare with. A path that cannot be added now is tried again after the next reported change.
    const QStringList watched = watcher_.directories();
    for (const QString& folder : folders_) {
      if (!watched.contains(folder)) watcher_.addPath(folder);
    }
  }

  std::function<void()> changed_;
  QStringList folders_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
};

}  // namespace

QString PathText(const Path& path) {
  const std::string bytes = PathToBytes(path);
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

Path TextPath(const QString& text) { return PathFromBytes(QFile::encodeName(text).toStdString()); }

void FitBoxToTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  // The caption's text, the window's icon and its buttons, in the box's font.
  const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 140;
  // An empty row across all columns forces the minimum width: a caption 200 pixels wide asks for
  // 340.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

QtHost::QtHost() { wake_.setSingleShot(true); }
// If the owning window has already deleted the progress window, the QPointer is null and the
// delete does nothing.
QtHost::~QtHost() { delete progress_; }

// A window set with SetDialogOwner wins over the active one. The result can be null, and a dialog
// then opens without a parent.
QWidget* QtHost::Owner() const {
  if (owner_) return owner_->window();
  QWidget* active = QApplication::activeWindow();
  // Not the progress window: it goes when the action ends.
  if (progress_ && active == progress_.data()) return progress_->parentWidget();
  return active;
}

// Casts across from the controls interface to the widget behind it. Null, or controls that are not
// a QWidget, clear the owner, and Owner goes back to the active window.
void QtHost::SetDialogOwner(ActionControls* window) { owner_ = dynamic_cast<QWidget*>(window); }

void QtHost::ShowMessage(std::string_view text, std::string_view title, Icon icon) {
  QMessageBox box(BoxIcon(icon), DisplayText(title), DisplayText(text), QMessageBox::Ok, Owner());
  box.setTextFormat(Qt::PlainText);
  FitBoxToTitle(box);
  // The busy cursor is not meant for the box.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  // Override cursors form a stack, so this uncovers the busy cursor if one was set.
  QApplication::restoreOverrideCursor();
}

void QtHost::PumpEvents() { QCoreApplication::processEvents(); }

std::string QtHost::AskText(std::string_view prompt, std::string_view title,
                            std::string_view preset) {
  bool accepted = false;
  const QString answer = QInputDialog::getText(Owner(), DisplayText(title), DisplayText(prompt),
                                               QLineEdit::Normal, DisplayText(preset), &accepted);
  // A cancelled box gives an empty string, not the preset.
  return accepted ? TypedBytes(answer) : std::string();
}

bool QtHost::AskYesNo(std::string_view text, std::string_view title) {
  QMessageBox box(QMessageBox::Question, DisplayText(title), DisplayText(text),
                  QMessageBox::Yes | QMessageBox::No, Owner());
  box.setTextFormat(Qt::PlainText);
  // Enter picks No, and any result other than Yes returns false.
  box.setDefaultButton(QMessageBox::No);
  FitBoxToTitle(box);
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int answer = box.exec();
  QApplication::restoreOverrideCursor();
  return answer == QMessageBox::Yes;
}

std::optional<Path> QtHost::ChooseFolder(std::string_view title, const Path& start) {
  const QString folder =
      QFileDialog::getExistingDirectory(Owner(), DisplayText(title), PathText(start));
  if (folder.isEmpty()) return std::nullopt;
  return TextPath(folder);
}

std::optional<Path> QtHost::ChoosePackageFile(std::string_view title, const Path& start) {
  const QString file =
      QFileDialog::getOpenFileName(Owner(), DisplayText(title), PathText(start),
                                   QStringLiteral("Packages and archives (*.ini *.INI *.zip *.ZIP "
                                                  "*.7z *.rar *.RAR *.tar *.tar.gz *.tgz *.tar.bz2 "
                                                  "*.tar.xz);;Package files (*.ini *.INI)"));
  if (file.isEmpty()) return std::nullopt;
  return TextPath(file);
}

std::vector<std::string> QtHost::ChoosePackages(std::string_view title,
                                                const std::vector<std::string>& names) {
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("choosePackages"));
  dialog.setWindowTitle(DisplayText(title));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("The archive holds %1 packages. Add these:")
                                   .arg(static_cast<int>(names.size()))));
  // Made without a parent; adding it to the layout hands it to the dialog, which is on the stack
  // and deletes it on return. It can therefore still be read after exec().
  auto* list = new QListWidget;
  for (const std::string& name : names) {
    auto* item = new QListWidgetItem(DisplayText(name), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int answer = dialog.exec();
  QApplication::restoreOverrideCursor();
  std::vector<std::string> chosen;
  // Cancel returns an empty list, just as unchecking all the packages does.
  if (answer != QDialog::Accepted) return chosen;
  for (int i = 0; i < list->count(); ++i) {
    // The rows were added in the order of names and are not sorted, so the index leads back to the
    // original bytes rather than to the display text.
    if (list->item(i)->checkState() == Qt::Checked) chosen.push_back(names[i]);
  }
  return chosen;
}

std::unique_ptr<FolderWatch> QtHost::WatchFolders(const std::vector<Path>& folders,
                                                  std::function<void()> changed) {
  return std::make_unique<QtFolderWatch>(folders, std::move(changed));
}

// Calls must come in pairs: two with true need two with false before the normal cursor is back.
void QtHost::ShowBusy(bool busy) {
  if (busy) {
    // Busy, but the progress window's Cancel can be clicked.
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtHost::ShowProgress(const ProgressState& state) {
  QWidget* over = Owner();
  // A visible progress window is kept even if the owner changes meanwhile. A hidden one is reused
  // only over the same parent, and otherwise replaced.
  if (!progress_ || (!progress_->isVisible() && progress_->parentWidget() != over)) {
    delete progress_;
    progress_ = new ProgressWindow(over);
    progress_->onCancel = [this] {
      if (progressCancelled) progressCancelled();
    };
  }
  progress_->Show(state);
}

void QtHost::HideProgress() {
  // Hidden rather than deleted, so the next action over the same window can reuse it; Show centres
  // it again.
  if (progress_) progress_->hide();
}

QWidget* QtHost::ProgressShown() const {
  return progress_ && progress_->isVisible() ? progress_.data() : nullptr;
}

// Queued on the application object, the call runs in that object's thread and never inside Post
// itself, so other threads can use it to reach the GUI thread.
void QtHost::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

void QtHost::WaitForEvents(std::chrono::milliseconds timeout) {
  // The timer ends the wait when nothing else does.
  wake_.start(timeout);
  // Sleeps until some event arrives, so it can return well before the timeout; a caller waiting
  // for a condition has to test it again.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Lets windows paint while clicks and keys stay queued for a later turn, so no input handler runs
// in the middle of an action.
void QtHost::Repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace orvane::qt
