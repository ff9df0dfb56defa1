/*
 * Reads and writes the window program's ini file, turning its text into WindowSettings and back.
 * Loading starts from the defaults and replaces a field only when the file gives a usable value,
 * so a caller gets complete settings whatever the file holds. Saving edits the existing text key
 * by key instead of composing it anew, which keeps foreign sections and keys. An empty path stands
 * for "no settings file" in both directions.
 */
#include "ui/settings.h"

#include <charconv>
#include <string>

#include "base/text.h"
#include "platform/error.h"
#include "profile/profile.h"

namespace orvane {
namespace {

constexpr std::string_view kSection = "Window";
constexpr std::string_view kGameFolderKey = "GameFolder";
constexpr std::string_view kToolTimeoutKey = "ToolTimeoutSeconds";
// A day: anything longer is a mistake in the file rather than a wish.
constexpr long long kLongestToolTimeLimit = 24 * 60 * 60;

// Folder names are kept in UTF-8 whatever the system's code page.
std::string Utf8(const Path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The char8_t string makes Path decode the bytes as UTF-8; built from plain chars, it would go by
// the system's code page on Windows.
Path FromUtf8(std::string_view text) { return Path(std::u8string(text.begin(), text.end())); }

}  // namespace

Path WindowSettingsFile() {
  const Path config = UserConfigFolder();
  if (config.empty()) return {};
  return config / "orvane-dlc-manager" / "settings.ini";
}

std::string ToolTimeLimitHint(const Path& file) {
  const std::string where = file.empty()
                                ? "the file orvane-dlc-manager/settings.ini of your settings folder"
                                : PathToBytes(file);
  return "To give the tools longer, set " + std::string(kToolTimeoutKey) + " (in seconds, up to " +
         std::to_string(kLongestToolTimeLimit) + ") in the [" + std::string(kSection) +
         "] section of " + where + ", then start the program again.";
}

WindowSettings LoadWindowSettings(const Path& file) {
  WindowSettings settings;
  std::string text;
  try {
    if (file.empty() || !FileExists(file)) return settings;
    text = ReadFile(file);
  } catch (const Error&) {
    return settings;
  }
  const std::string folder = ReadIniStringIn(text, kSection, kGameFolderKey, false);
  if (!folder.empty()) settings.gameFolder = FromUtf8(folder);
  const std::string timeout = ReadIniStringIn(text, kSection, kToolTimeoutKey, false);
  long long seconds = 0;
  // The whole value must be a number from 1 to 86400. "600" gives ten minutes; "600s" stops before
  // the end, "0" and "86401" are out of range and an empty value is a parse error, so these keep
  // the default.
  const auto [end, error] =
      std::from_chars(timeout.data(), timeout.data() + timeout.size(), seconds);
  if (error == std::errc() && end == timeout.data() + timeout.size() && seconds > 0 &&
      seconds <= kLongestToolTimeLimit) {
    settings.toolTimeLimit = std::chrono::seconds(seconds);
  }
  return settings;
}

void SaveWindowSettings(const Path& file, const WindowSettings& settings) {
  if (file.empty()) return;
  // The outer folder comes first, since the inner one is made inside it.
  for (const Path& folder : {file.parent_path().parent_path(), file.parent_path()}) {
    if (!FolderExists(folder)) MakeFolder(folder);
  }
  std::string text = FileExists(file) ? ReadFile(file) : std::string();
  // Without a chosen folder the value is written empty, which LoadWindowSettings reads back as no
  // folder.
  text = WithIniString(text, kSection, kGameFolderKey,
                       settings.gameFolder ? Utf8(*settings.gameFolder) : std::string());
  text = WithIniString(text, kSection, kToolTimeoutKey,
                       std::to_string(settings.toolTimeLimit.count()));
  WriteFileAtomically(file, text);
}

}  // namespace orvane
