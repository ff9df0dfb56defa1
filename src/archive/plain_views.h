#pragma once

#include <string_view>
#include <vector>

#include "platform/fs.h"

// Internal to the archive module: the split of a plain archive as views into it.
namespace orvane::detail {

struct EntryView {
  std::string_view name;
  std::string_view data;
};

struct PlainViews {
  std::string_view header;
  std::vector<EntryView> entries;
};

PlainViews SplitViews(std::string_view plain, const Path& source);
std::string_view BaseNameOf(std::string_view name);
std::string_view DirectoryPartOf(std::string_view name);

}  // namespace orvane::detail
