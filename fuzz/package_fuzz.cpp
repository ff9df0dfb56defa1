// libFuzzer target for the package reader. The input is written as a package file;
// reading and checking it may fail only with orvane::Error, and what the readers
// return must agree with each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "package/package.h"
#include "platform/error.h"

namespace {

using orvane::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvane::fuzz::ScratchFolder folder("package");
  static const orvane::Path file = folder.path() / "fuzz.ini";
  orvane::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const orvane::Package package = orvane::LoadPackage(file);
    for (const auto& line : package.patch) Check(!line.value.empty());
    for (const auto& line : package.files) Check(!line.value.empty());
    for (const auto& line : package.ini) Check(!line.value.empty());
    // The typed reading agrees with a fresh one of the same bytes.
    const orvane::Package again = orvane::ParsePackage(
        file, std::string_view(reinterpret_cast<const char*>(data), size));
    Check(again.ini.size() == package.ini.size() && again.files.size() == package.files.size());
    for (const auto& text : package.description) Check(!text.empty());
    for (std::size_t i = 0; i < orvane::LanguageCodes.size(); ++i) {
      const auto& language = package.languages[i];
      Check(language.code == orvane::LanguageCodes[i]);
      const auto lines = orvane::ReadLanguageLines(file, language.code);
      Check(lines.size() == language.lines.size());
      for (std::size_t j = 0; j < lines.size(); ++j) Check(lines[j] == language.lines[j].value);
      for (const auto& line : language.numberedList) Check(!line.value.empty());
    }
    for (const auto& line : package.patch) {
      Check(orvane::ParsePatchEntry(line.value).has_value() == line.entry.has_value());
    }

    const auto install = orvane::CheckForInstall(package);
    const auto removal = orvane::CheckForRemoval(package);
    for (const auto* problems : {&install, &removal}) {
      // A problem of the whole file (no package sections at all) names no section.
      for (const auto& p : *problems) {
        Check(!p.what.empty() && (!p.section.empty() || p.key.empty()));
      }
      if (problems->empty()) continue;
      const std::string text = orvane::DescribeProblems(file, *problems);
      Check(text.find("fuzz.ini") != std::string::npos);
    }
    // Every [ini] line the install accepts has the four fields it will split.
    if (install.empty()) {
      for (const auto& line : package.ini) {
        Check(line.FieldCount() >= 4 && line.Fields().size() == line.FieldCount());
      }
    }
  } catch (const orvane::Error&) {
  }
  return 0;
}
