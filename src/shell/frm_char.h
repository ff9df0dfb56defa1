#pragma once

#include <QWidget>

#include "sorter/character_list.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace orvane {

class ActionRunner;

// The character content ID sorter window.
class FrmChar : public QWidget {
 public:
  explicit FrmChar(ActionRunner& runner, QWidget* parent = nullptr);
  ~FrmChar() override;

  // Reloads the list from the game's archive (also when the window opens).
  void LoadList();
  void EditItem(int row);
  void SaveList();

  const CharacterList& List() const { return list_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowItems();

  ActionRunner& runner_;
  CharacterList list_;
  QListWidget* lstChar_;
  QPushButton* cmdLoad_;
  QPushButton* cmdSave_;
};

}  // namespace orvane
