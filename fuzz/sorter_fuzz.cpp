// libFuzzer target for the character sorter's table reader and save. The input is a
// line of edits split at "|" (each a byte choosing the item, then the answer typed
// into the input box), then the text of the member "mk9game.ini" of the main
// archive of a fresh game folder.
//
// A loaded list is sorted and has an item per table entry. After the edits the save
// either refuses, leaving the game's archive as it was and never claiming that the
// table changed since the load, or writes the table so that loading it again gives
// the same list, the IDs written as plain numbers, the rest of the archive kept.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_cycle.h"
#include "archive/codec.h"
#include "base/text.h"
#include "fuzz_support.h"
#include "package/content_id.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/game_folder.h"
#include "profile/profile.h"
#include "sorter/character_list.h"

namespace {

using orvane::fuzz::Check;

constexpr std::string_view kHeader = "HDR\r\n";
constexpr std::string_view kOtherMember = "coalesced.int";
constexpr std::string_view kOtherText = "[Menu]\r\nItem=New\r\n";

class RecordingHost : public orvane::fuzz::QuietHost {
 public:
  void ShowMessage(std::string_view text, std::string_view title, orvane::Icon icon) override {
    QuietHost::ShowMessage(text, title, icon);
    said.emplace_back(text);
  }
  // Whether a message said that the table changed since the load.
  bool SaidChanged() const {
    return std::any_of(said.begin(), said.end(), [](const std::string& m) {
      return m.starts_with("The character table in the game's archive has changed");
    });
  }
  std::vector<std::string> said;
};

bool Sorted(const std::vector<std::string>& items) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (orvane::NameLess(items[i], items[i - 1])) return false;
  }
  return true;
}

// The list as a load of what the save wrote must show it.
std::vector<std::string> AsSaved(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    const auto id = orvane::ParseWholeNumber(orvane::ItemIdText(item));
    Check(id.has_value());
    out.push_back(orvane::CharacterItem(std::to_string(*id), orvane::ItemName(item)));
  }
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return orvane::NameLess(a, b);
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvane::fuzz::ScratchFolder scratch("sorter");
  std::string_view input = orvane::fuzz::Bytes(data, size);
  const std::vector<std::string> edits =
      orvane::SplitKeepingEmpty(orvane::fuzz::TakeUntil(input, '\n'), '|');
  const std::string text(input);

  const std::string plain = orvane::JoinPlainArchive(
      kHeader, {{std::string(kOtherMember), std::string(kOtherText)}, {"mk9game.ini", text}},
      orvane::kDefaultEntryPathPrefix, "");
  orvane::PlainArchive before;
  try {
    before = orvane::SplitPlainArchive(plain, "fuzz.dec");
  } catch (const orvane::Error&) {
    return 0;
  }
  // Text that reads as more entries is the packer's business, not the sorter's.
  if (before.entries.size() != 2) return 0;

  const orvane::Path root = scratch.Fresh();
  orvane::MakeFolder(root / "config");
  orvane::MakeFolder(root / "dlc");
  const orvane::GameFolder game(root);
  const orvane::Path archive = game.MainArchive();
  const std::string container = orvane::CompressBytes(plain, 1, true, true, "fuzz.dec");
  orvane::WriteFile(archive, container);

  orvane::ArchiveCycle cycle(game);
  orvane::CharacterList list;
  try {
    list.Load(cycle);
  } catch (const orvane::Error&) {
    Check(list.Items().empty());
    Check(orvane::ReadFile(archive) == container);
    return 0;
  }
  const std::size_t count =
      orvane::SplitSectionText(
          orvane::ReadIniSectionIn(before.entries[1].data, orvane::kContentIdSection))
          .size();
  Check(list.Items().size() == count && Sorted(list.Items()));

  RecordingHost host;
  for (const auto& edit : edits) {
    if (edit.empty() || list.Items().empty()) continue;
    const std::size_t index = static_cast<unsigned char>(edit.front()) % list.Items().size();
    (void)list.Edit(index, std::string_view(edit).substr(1), host);
    Check(list.Items().size() == count && Sorted(list.Items()));
  }

  orvane::ActionOutcome outcome = orvane::ActionOutcome::Halted;
  try {
    outcome = list.Save(cycle, host);
  } catch (const orvane::Error&) {
    Check(orvane::ReadFile(archive) == container);
    return 0;
  }
  if (outcome != orvane::ActionOutcome::Done) {
    Check(orvane::ReadFile(archive) == container);
    Check(!host.SaidChanged());
    return 0;
  }

  const orvane::PlainArchive after = orvane::ReadContainer(archive);
  Check(after.header == kHeader && after.entries.size() == 2);
  Check(after.entries[0].BaseName() == kOtherMember);
  Check(after.entries[0].data ==
        std::string(kOtherText.substr(0, kOtherText.size() - 2)) + std::string(2, '\0'));
  orvane::ArchiveCycle again(game);
  orvane::CharacterList reloaded;
  reloaded.Load(again);
  Check(reloaded.Items() == AsSaved(list.Items()));
  return 0;
}
