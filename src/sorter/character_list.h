#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_cycle.h"
#include "package/content_id.h"
#include "action/outcome.h"
#include "base/host.h"

// The character content ID sorter without its window: the items of the table
// "Player.DownloadContentID" of "mk9game.ini" in the main archive, their edits and
// the save back into the archive.
namespace orvane {

// The item shown for a table entry: the ID text left-padded with "0" to 10
// characters (longer ones unchanged), "=" and the name.
std::string CharacterItem(std::string_view idText, std::string_view name);

// The ID text (before the first "=") and the name (between the first and the second
// "=") of an item.
std::string ItemIdText(std::string_view item);
std::string ItemName(std::string_view item);

// The text of the input box that edits the item.
std::string EditPrompt(std::string_view item);
inline constexpr std::string_view kEditTitle = "Enter ID Number";

enum class EditResult { Unchanged, Changed, Refused };

class CharacterList {
 public:
  // Items in list order: ascending by text, ASCII letter case ignored.
  const std::vector<std::string>& Items() const { return items_; }

  // Empties the list, prepares the main archive in the work area and lists its table.
  // Throws Error (the list then stays empty) when the archive cannot be read.
  void Load(ArchiveCycle& cycle);

  // The input box's preset answer for item index: the ID as a plain number.
  std::string EditPreset(std::size_t index) const;

  // Gives item index the ID answer. An empty answer (also a cancelled input box)
  // changes nothing; one that is not a whole number from 0 to 2147483647 is refused
  // with a message. The item moves to its place in the sorted list.
  EditResult Edit(std::size_t index, std::string_view answer, Host& host);

  // 0 when no two neighbouring items share an ID text, else the 1-based position
  // of the second item of the first such pair.
  int DuplicateCheck() const;

  // Writes the list as the table into the main archive. Refuses, with a message and
  // without touching the archive, an empty list, duplicate IDs, an ID that is not a
  // number, and a table in the archive that is no longer the one that was loaded.
  [[nodiscard]] ActionOutcome Save(ArchiveCycle& cycle, Host& host);

 private:
  void Add(std::string item);

  std::vector<std::string> items_;
  bool loaded_ = false;
  std::string loadedSection_;
};

}  // namespace orvane
