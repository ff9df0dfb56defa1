/*
 * Derives the order of installation from what the install records say about each other.
 * RemovalOrder repeatedly takes off a package that no remaining package names as its source, and
 * InstallOrder reverses the result.
 */
#include "upkeep/package_order.h"

#include "base/text.h"

namespace orvane {
namespace {

// The installed packages, the last installed first: a package that took something
// over from another was installed after it.
std::vector<std::string> RemovalOrder(const std::vector<InstallRecord>& records,
                                      std::vector<std::string> installed) {
  std::vector<std::string> order;
  while (!installed.empty()) {
    // Index 0 is also the fallback when each remaining package is named by another, so a circle in
    // the records cannot keep the loop from ending.
    std::size_t pick = 0;
    for (std::size_t i = 0; i < installed.size(); ++i) {
      bool below = false;
      for (const auto& r : records) {
        if (EqualsIgnoringCase(r.package, installed[i])) continue;
        bool stillThere = false;
        for (const auto& p : installed) stillThere = stillThere || EqualsIgnoringCase(p, r.package);
        // Only records of packages still in the list count. With B's record naming A, the first
        // pass skips A and takes B, the second takes A; reversed, that is A, B. Of unrelated
        // packages the earlier in the list comes off first and so ends up later in the install
        // order.
        below = below || (stillThere && NamesAsFrom(r, installed[i]));
      }
      if (!below) {
        pick = i;
        break;
      }
    }
    order.push_back(installed[pick]);
    installed.erase(installed.begin() + static_cast<std::ptrdiff_t>(pick));
  }
  return order;
}

}  // namespace

std::vector<std::string> InstallOrder(const std::vector<InstallRecord>& records,
                                      std::vector<std::string> installed) {
  std::vector<std::string> order = RemovalOrder(records, std::move(installed));
  return {order.rbegin(), order.rend()};
}

}  // namespace orvane
