#include "install/member_edits.h"

#include "package/archive_members.h"
#include "package/content_id.h"
#include "platform/game_folder.h"
#include "profile/profile.h"

namespace orvane {
namespace {

constexpr std::string_view kPlaceholder = "1=1";

void Append(const Path& member, const std::vector<std::string>& fields) {
  const std::string target = fields[2] + "=" + fields[3];
  // Compared as it reads back, so a key or value with outer blanks is found again.
  const std::string targetLower = LowerAscii(TrimIniBlanks(target));
  const auto lines = SplitSectionText(ReadIniSection(member, fields[1]));
  std::string text;
  for (const auto& line : lines) {
    if (LowerAscii(line) == targetLower) return;
    text += line;
    text += '\0';
  }
  text += target;
  WriteIniSection(member, fields[1], text);
}

}  // namespace

ActionOutcome ApplyEditLine(const Path& workFolder, const std::vector<std::string>& fields) {
  if (fields.size() < 4) return ActionOutcome::Halted;
  const auto member = ExistingMember(workFolder, fields[0]);
  if (!member) return ActionOutcome::Halted;
  if (fields.back() == "1") {
    WriteIniString(*member, fields[1], fields[2], fields[3]);
  } else {
    Append(*member, fields);
  }
  return ActionOutcome::Done;
}

ActionOutcome ApplyAnchoredLine(const Path& workFolder, const std::vector<std::string>& fields) {
  if (fields.size() < 6) return ActionOutcome::Halted;
  const auto member = ExistingMember(workFolder, fields[0]);
  if (!member) return ActionOutcome::Halted;
  std::string present = ReadIniSection(*member, fields[1]);
  std::erase_if(present, [](char c) { return c == '\r' || c == '\n'; });
  if (!present.empty()) {
    WriteIniString(*member, fields[1], fields[2], fields[3]);
    return ActionOutcome::Done;
  }
  std::string anchor = ReadIniSection(*member, fields[4]);
  if (anchor.empty()) anchor = kPlaceholder;
  if (anchor.back() != '\0') anchor += '\0';
  anchor += "[" + fields[1] + "]";
  anchor += '\0';
  anchor += fields[2] + "=" + fields[3];
  WriteIniSection(*member, fields[4], anchor);
  return ActionOutcome::Done;
}

ActionOutcome CreateSections(const Path& workFolder, const std::vector<std::string>& names) {
  const auto member = ExistingMember(workFolder, kContentIdMember);
  if (!member || names.empty()) return ActionOutcome::Halted;
  std::string anchor = ReadIniSection(*member, names[0]);
  if (anchor.empty()) anchor = kPlaceholder;
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (ReadIniSection(*member, names[i]).empty()) {
      anchor += '\0';
      anchor += "[" + names[i] + "]";
    }
  }
  WriteIniSection(*member, names[0], anchor);
  return ActionOutcome::Done;
}

}  // namespace orvane
