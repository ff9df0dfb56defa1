#include "shell/qt/qt_host.h"

#include <QApplication>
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
#include <QProgressDialog>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

#include "shell/qt/text_bytes.h"

namespace orvane::qt {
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
    QObject::connect(&settle_, &QTimer::timeout, [this] {
      Watch();
      changed_();
    });
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, [this] { settle_.start(); });
    Watch();
  }

 private:
  // A folder that went and came back is watched again.
  void Watch() {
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
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

QtHost::QtHost() = default;
QtHost::~QtHost() = default;

void QtHost::ShowMessage(std::string_view text, std::string_view title, Icon icon) {
  QMessageBox box(BoxIcon(icon), DisplayText(title), DisplayText(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  FitBoxToTitle(box);
  // The busy cursor is not meant for the box.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  QApplication::restoreOverrideCursor();
}

void QtHost::PumpEvents() { QCoreApplication::processEvents(); }

std::string QtHost::AskText(std::string_view prompt, std::string_view title,
                            std::string_view preset) {
  bool accepted = false;
  const QString answer =
      QInputDialog::getText(QApplication::activeWindow(), DisplayText(title), DisplayText(prompt),
                            QLineEdit::Normal, DisplayText(preset), &accepted);
  return accepted ? TypedBytes(answer) : std::string();
}

bool QtHost::AskYesNo(std::string_view text, std::string_view title) {
  QMessageBox box(QMessageBox::Question, DisplayText(title), DisplayText(text),
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  FitBoxToTitle(box);
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int answer = box.exec();
  QApplication::restoreOverrideCursor();
  return answer == QMessageBox::Yes;
}

std::optional<Path> QtHost::ChooseFolder(std::string_view title, const Path& start) {
  const QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(),
                                                           DisplayText(title), PathText(start));
  if (folder.isEmpty()) return std::nullopt;
  return TextPath(folder);
}

std::optional<Path> QtHost::ChoosePackageFile(std::string_view title, const Path& start) {
  const QString file =
      QFileDialog::getOpenFileName(QApplication::activeWindow(), DisplayText(title),
                                   PathText(start),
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
  if (answer != QDialog::Accepted) return chosen;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() == Qt::Checked) chosen.push_back(names[i]);
  }
  return chosen;
}

std::unique_ptr<FolderWatch> QtHost::WatchFolders(const std::vector<Path>& folders,
                                                  std::function<void()> changed) {
  return std::make_unique<QtFolderWatch>(folders, std::move(changed));
}

void QtHost::ShowBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtHost::ShowProgress(std::string_view stage) {
  if (!progress_) {
    progress_ = std::make_unique<QProgressDialog>();
    progress_->setObjectName("progress");
    progress_->setWindowTitle(QString::fromLatin1(kAppTitle.data(), kAppTitle.size()));
    progress_->setCancelButton(nullptr);
    progress_->setRange(0, 0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(INT_MAX);
    progress_->setWindowFlag(Qt::WindowCloseButtonHint, false);
    progress_->setMinimumWidth(360);
  }
  progress_->setLabelText(DisplayText(stage));
  if (!progress_->isVisible()) {
    // Centred over the window the action belongs to.
    if (const QWidget* over = QApplication::activeWindow(); over && over != progress_.get()) {
      progress_->adjustSize();
      progress_->move(over->frameGeometry().center() - progress_->rect().center());
    }
  }
  progress_->show();
  progress_->raise();
}

void QtHost::HideProgress() {
  if (progress_) progress_->hide();
}

void QtHost::Repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace orvane::qt
