/*
 * Drives the character sorter window. Loading and saving run as actions on the shared runner,
 * while edits change the list held here on the window thread and wait for a save. One flag records
 * unsaved edits, and closing asks about them.
 */
#include "ui/frm_char.h"

#include "ui/layout.h"

namespace orvane {

FrmChar::FrmChar(ActionRunner& runner, FrmCharView& view) : runner_(runner), view_(view) {
  runner_.AddActionControls(view_);
}

FrmChar::~FrmChar() { runner_.RemoveActionControls(view_); }

void FrmChar::Load() {
  const bool ran = runner_.Run(
      "Loading the character list", [this] { list_.Load(runner_.Cycle()); }, &view_);
  if (ran) edited_ = false;
  view_.ShowItems(list_.Items());
}

void FrmChar::EditItem(int index) {
  if (runner_.Busy() || index < 0 || static_cast<std::size_t>(index) >= list_.Items().size()) {
    return;
  }
  const auto at = static_cast<std::size_t>(index);
  const std::string item = list_.Items()[at];
  // The input box and its warning open over this window.
  Toolkit& dialogs = runner_.Dialogs();
  dialogs.SetDialogOwner(&view_);
  // Gives the dialogs back their default owner on every way out of the loop, an exception
  // included.
  struct Restore {
    Toolkit& dialogs;
    ~Restore() { dialogs.SetDialogOwner(nullptr); }
  } restore{dialogs};
  std::string preset = list_.EditPreset(at);
  for (;;) {
    const std::string answer = dialogs.AskText(EditPrompt(item), kEditTitle, preset);
    const EditResult result = list_.Edit(at, answer, dialogs);
    if (result == EditResult::Changed) {
      edited_ = true;
      view_.ShowItems(list_.Items());
    }
    // A wrong answer is asked again, with itself to correct.
    if (result != EditResult::Refused) return;
    preset = answer;
  }
}

void FrmChar::SaveList() {
  runner_.Run(
      "Saving the character list",
      [this] {
        // Only a finished save clears the flag; after one that was cancelled or failed, closing
        // still warns of the edits.
        if (list_.Save(runner_.Cycle(), runner_) == ActionOutcome::Done) edited_ = false;
      },
      &view_);
}

bool FrmChar::QueryClose() {
  if (runner_.Busy()) return false;
  return !edited_ || runner_.Dialogs().AskYesNo(kUnsavedEditsQuestion, kFrmCharLayout.caption);
}

}  // namespace orvane
