#pragma once

#include <string>
#include <vector>

#include "sorter/character_list.h"
#include "ui/action_runner.h"
#include "ui/toolkit.h"

namespace orvane {

// The character sorter window as its toolkit shows it.
class FrmCharView : public ActionControls {
 public:
  // Fills lstChar with items in this order, none selected.
  virtual void ShowItems(const std::vector<std::string>& items) = 0;
};

// What the character content ID sorter window does.
class FrmChar {
 public:
  FrmChar(ActionRunner& runner, FrmCharView& view);
  ~FrmChar();
  FrmChar(const FrmChar&) = delete;
  FrmChar& operator=(const FrmChar&) = delete;

  // Loads the list from the game's archive: when the window opens and on cmdLoad.
  void Load();
  // The click of item index of lstChar: asks for its new ID.
  void EditItem(int index);
  // The click of cmdSave.
  void SaveList();

  // Whether the window may close now: not while an action runs, which may need it;
  // with edits that are not saved, when the person says so.
  bool QueryClose();

  const CharacterList& List() const { return list_; }
  // Whether the list holds edits that are not saved.
  bool Edited() const { return edited_; }

 private:
  ActionRunner& runner_;
  FrmCharView& view_;
  CharacterList list_;
  bool edited_ = false;
};

inline constexpr std::string_view kUnsavedEditsQuestion =
    "The character list has changes that are not saved.\r\n\r\nClose the window and lose "
    "them?";

}  // namespace orvane
