/*
 * Shows a CharacterList in a window and lets the person change one entry at a time. Loading and
 * saving run as actions of the shared runner with its archive cycle; an edit asks for text
 * directly and goes to the list object. The widget rows are rebuilt from that object in the same
 * order, so a row number serves as the index of an entry.
 */
#include "shell/frm_char.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "shell/action_runner.h"
#include "shell/text_bytes.h"
#include "shell/twips.h"

namespace orvane {

// Qt::Window makes this a window of its own even when a parent is given.
FrmChar::FrmChar(ActionRunner& runner, QWidget* parent)
    : QWidget(parent, Qt::Window),
      runner_(runner),
      lstChar_(new QListWidget(this)),
      cmdLoad_(new QPushButton("Load Character List", this)),
      cmdSave_(new QPushButton("Save Character List", this)) {
  setObjectName("frmChar");
  setWindowTitle("Character Content ID Sorter");
  // Closing destroys the window together with its list, so the owner has to hold it by a pointer
  // that notices, as Form1 does with QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  setFixedSize(TwipsToPixels(7170, dpi), TwipsToPixels(8985, dpi));
  setFont(LayoutFont(font()));

  auto* label1 = new QLabel(
      "Characters with a higher value appear further away from CyberZero in the dlc character "
      "slots.  Characters with a lower value appear closer to him.  Likewise costume numbers of "
      "a lower value appear first and those with a higher value appear last.",
      this);
  label1->setObjectName("Label1");
  label1->setWordWrap(true);
  label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The label is a little wider than the window; wrap its text inside the window.
  QRect label1Rect = TwipsRect(120, 120, 7215, 855, dpi);
  // At 96 dpi the label starts at 8 and would end at 488 in a window 478 wide; the limit 478 - 1 -
  // 8 = 469 leaves the same margin on both sides.
  label1Rect.setRight(std::min(label1Rect.right(), width() - 1 - label1Rect.left()));
  label1->setGeometry(label1Rect);

  auto* label2 = new QLabel("Click on a character to edit it's ID number.", this);
  label2->setObjectName("Label2");
  label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label2->setGeometry(TwipsRect(240, 1080, 3855, 375, dpi));

  lstChar_->setObjectName("lstChar");
  lstChar_->setGeometry(TwipsRect(240, 1440, 6735, 6885, dpi));
  cmdLoad_->setObjectName("cmdLoad");
  cmdLoad_->setGeometry(TwipsRect(240, 8520, 1815, 375, dpi));
  cmdSave_->setObjectName("cmdSave");
  cmdSave_->setGeometry(TwipsRect(5160, 8520, 1815, 375, dpi));

  runner_.AddActionControl(cmdLoad_);
  runner_.AddActionControl(cmdSave_);
  // The list is disabled along with the buttons, so no edit can begin while a load or save is
  // using the entries.
  runner_.AddActionControl(lstChar_);

  // One click must ask only once. Where the style activates on a single click, this handler stands
  // back and the itemActivated one below does the edit; that one also serves the keyboard.
  connect(lstChar_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // Styles that open items on a single click report the same click as an activation.
    if (!lstChar_->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr,
                                      lstChar_)) {
      EditItem(lstChar_->row(item));
    }
  });
  connect(lstChar_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { EditItem(lstChar_->row(item)); });
  connect(cmdLoad_, &QPushButton::clicked, this, [this] { LoadList(); });
  connect(cmdSave_, &QPushButton::clicked, this, [this] { SaveList(); });
}

FrmChar::~FrmChar() = default;

void FrmChar::ShowItems() {
  lstChar_->clear();
  for (const auto& item : list_.Items()) lstChar_->addItem(DisplayText(item));
}

void FrmChar::LoadList() {
  runner_.Run("Loading the character list", [this] { list_.Load(runner_.Cycle()); });
  // Runs even when the load failed or was refused, so the rows show whatever the list object holds
  // by then.
  ShowItems();
}

void FrmChar::EditItem(int row) {
  // The negative test has to come before the cast, because -1 as a size_t becomes a huge number.
  // The upper test also covers an empty list.
  if (runner_.Busy() || row < 0 || static_cast<std::size_t>(row) >= list_.Items().size()) return;
  const auto index = static_cast<std::size_t>(row);
  const std::string item = list_.Items()[index];
  const std::string answer =
      runner_.Dialogs().AskText(EditPrompt(item), kEditTitle, list_.EditPreset(index));
  // The rows are rebuilt only after a real change; with any other result the list widget keeps its
  // rows and selection.
  if (list_.Edit(index, answer, runner_) == EditResult::Changed) ShowItems();
}

void FrmChar::SaveList() {
  // Edit is not given the archive cycle; it is passed on only here and in LoadList.
  runner_.Run("Saving the character list",
              [this] { static_cast<void>(list_.Save(runner_.Cycle(), runner_)); });
}

void FrmChar::closeEvent(QCloseEvent* event) {
  // The running action still needs this window.
  if (runner_.Busy()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace orvane
