/*
 * Prints or changes the character IDs kept in a CharacterList, which is loaded through an
 * ArchiveCycle on the game folder. The set command applies its edits one after another to the
 * loaded list and calls Save once, after the last. An edit that fails ends the command before that
 * call, so either all edits are saved together or none is.
 */
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"
#include "sorter/character_list.h"

namespace orvane::cli {

void RegisterIdsCommands(CLI::App& app, Context& context) {
  CLI::App* ids = app.add_subcommand(
      "ids", "The download content IDs of the characters and costumes (the sorting tool)");
  ids->require_subcommand(1);

  CLI::App* list = ids->add_subcommand("list", "Print the list, one ID=NAME a line, in ID order");
  list->callback([&context] {
    ArchiveCycle cycle(context.Game());
    CharacterList characters;
    characters.Load(cycle);
    std::string out;
    for (const auto& item : characters.Items()) out += Printable(item, Shown::Line) + "\n";
    WriteOut(out);
    context.FinishAction();
  });

  static std::vector<std::string> edits;
  CLI::App* set = ids->add_subcommand(
      "set", "Give characters new IDs, then save the list (refused when IDs are duplicated)");
  set->add_option("NAME=ID", edits, "A character's name and its new ID")
      ->required()
      ->check(CLI::Validator(
          [](std::string& edit) -> std::string {
            // Returning an empty string accepts the argument, and other text is the error shown.
            // "Vessa=12" passes; "=12" has no name, and "Vessa=" or "Vessa= " has no ID, so they
            // are refused.
            const auto equals = edit.find('=');
            if (equals != std::string::npos && equals != 0 &&
                edit.find_first_not_of(" \t", equals + 1) != std::string::npos) {
              return {};
            }
            return "not NAME=ID: \"" + Printable(edit, Shown::Line) + "\"";
          },
          "NAME=ID"));
  set->callback([&context] {
    context.host.CatchInterrupts();
    ArchiveCycle cycle(context.Game());
    CharacterList characters;
    characters.Load(cycle);
    // A later edit works on the list as the earlier ones left it. Every early return below skips
    // Save, which also drops the edits already applied.
    for (const std::string& edit : edits) {
      const auto equals = edit.find('=');
      if (equals == std::string::npos || equals == 0) {
        context.host.ShowMessage("Not NAME=ID: \"" + edit + "\".  List Not Saved!", kAppTitle,
                                 Icon::Warning);
        context.FinishAction();
        return;
      }
      const std::string name = edit.substr(0, equals);
      // Finds the first item whose name matches, ignoring letter case. An index equal to the item
      // count means there was no match.
      std::size_t index = 0;
      while (index < characters.Items().size() &&
             !EqualsIgnoringCase(ItemName(characters.Items()[index]), name)) {
        ++index;
      }
      if (index == characters.Items().size()) {
        context.host.ShowMessage("No character named " + name + " in the list.  List Not Saved!",
                                 kAppTitle, Icon::Warning);
        context.FinishAction();
        return;
      }
      const std::string answer = edit.substr(equals + 1);
      // The blank test comes first, so Edit is not called with an answer of only spaces or tabs.
      if (answer.find_first_not_of(" \t") == std::string::npos ||
          characters.Edit(index, answer, context.host) == EditResult::Refused) {
        // When the host already counts as failed, no second message is added.
        if (!context.host.Failed()) {
          context.host.ShowMessage("No ID given for " + name + ".  List Not Saved!", kAppTitle,
                                   Icon::Warning);
        }
        context.FinishAction();
        return;
      }
    }
    context.Finish(characters.Save(cycle, context.host));
  });
}

}  // namespace orvane::cli
