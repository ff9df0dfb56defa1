/*
 * Gives content IDs to names that have no positive one, writing them into the ini section as it
 * goes. Each such name reads the section anew, so an ID given to one raises the maximum for the
 * next: two names without "_" in an empty section get 1000 and 2000. The path form loads the file,
 * or starts empty when there is none, and writes it back whole.
 */
#include "install/content_ids.h"

#include <limits>

#include "base/text.h"
#include "platform/error.h"
#include "profile/profile.h"

namespace orvane {
void AssignContentIds(IniDocument& mk9game, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const auto current = ParseWholeNumber(mk9game.ReadString(kContentIdSection, name, true));
    if (current && *current > 0) continue;

    const std::string nameLower = LowerAscii(name);
    const std::string text = mk9game.ReadSection(kContentIdSection);
    std::int64_t maximum = 0;
    bool present = false;
    for (const std::string& entry : SplitSectionText(text)) {
      const std::string_view line(entry);
      const std::size_t first = line.find('=');
      // A name already there without a positive ID is left as it is, so the maximum no longer
      // matters.
      if (LowerAscii(line.substr(0, first)) == nameLower) {
        present = true;
        break;
      }
      if (first == std::string_view::npos) continue;
      const std::size_t second = line.find('=', first + 1);
      // Only the text up to a second "=" counts: "A=5=x" gives 5.
      const auto value = ParseWholeNumber(line.substr(first + 1, second == std::string_view::npos
                                                                     ? std::string_view::npos
                                                                     : second - first - 1));
      if (value && *value > maximum) maximum = *value;
    }
    if (present) continue;

    std::int64_t id = 0;
    if (name.find('_') == std::string::npos) {
      id = maximum + 1000;
    } else {
      id = maximum + 1;
      // From 3210, 3211 is skipped and 3212 is given.
      if (id % 10 == 1) ++id;
    }
    if (id > std::numeric_limits<std::int32_t>::max()) {
      throw Error("No content ID is left for \"" + name + "\": the highest ID in [" +
                  std::string(kContentIdSection) + "] is " + std::to_string(maximum) + ".");
    }
    mk9game.WriteString(kContentIdSection, name, std::to_string(id));
  }
}

void AssignContentIds(const Path& mk9gamePath, const std::vector<std::string>& names) {
  IniDocument mk9game(FileExists(mk9gamePath) ? ReadFile(mk9gamePath) : std::string());
  AssignContentIds(mk9game, names);
  WriteFile(mk9gamePath, mk9game.Text());
}

}  // namespace orvane
