#include "ui/frm_char.h"

#include "ui/layout.h"

namespace orvane {

FrmChar::FrmChar(ActionRunner& runner, FrmCharView& view) : runner_(runner), view_(view) {
  runner_.AddActionControls(view_);
}

FrmChar::~FrmChar() { runner_.RemoveActionControls(view_); }

void FrmChar::Load() {
  const bool ran =
      runner_.Run("Loading the character list", [this] { list_.Load(runner_.Cycle()); });
  if (ran) edited_ = false;
  view_.ShowItems(list_.Items());
}

void FrmChar::EditItem(int index) {
  if (runner_.Busy() || index < 0 || static_cast<std::size_t>(index) >= list_.Items().size()) {
    return;
  }
  const auto at = static_cast<std::size_t>(index);
  const std::string item = list_.Items()[at];
  const std::string answer =
      runner_.Dialogs().AskText(EditPrompt(item), kEditTitle, list_.EditPreset(at));
  if (list_.Edit(at, answer, runner_) == EditResult::Changed) {
    edited_ = true;
    view_.ShowItems(list_.Items());
  }
}

void FrmChar::SaveList() {
  runner_.Run("Saving the character list", [this] {
    if (list_.Save(runner_.Cycle(), runner_) == ActionOutcome::Done) edited_ = false;
  });
}

bool FrmChar::QueryClose() {
  if (runner_.Busy()) return false;
  return !edited_ || runner_.Dialogs().AskYesNo(kUnsavedEditsQuestion, kFrmCharLayout.caption);
}

}  // namespace orvane
