#include "ui/toolkit.h"

#include <cctype>

namespace orvane {

std::optional<double> StageFraction(std::string_view stage) {
  // The last "N of M" of the text (digits may be grouped with commas).
  const std::size_t of = stage.rfind(" of ");
  if (of == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view text) -> std::optional<double> {
    double value = 0;
    bool digits = false;
    for (const char c : text) {
      if (c == ',') continue;
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 10 + (c - '0');
      digits = true;
    }
    return digits ? std::optional<double>(value) : std::nullopt;
  };
  const std::size_t start = stage.find_last_of(' ', of == 0 ? 0 : of - 1);
  if (start == std::string_view::npos || start >= of) return std::nullopt;
  const auto n = number(stage.substr(start + 1, of - start - 1));
  const auto m = number(stage.substr(of + 4));
  if (!n || !m || *n < 1 || *n > *m) return std::nullopt;
  // The Nth is under way, N - 1 are done; before the first is done nothing is known.
  if (*n == 1) return std::nullopt;
  return (*n - 1) / *m;
}

void Toolkit::Post(std::function<void()> call) {
  {
    const std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(call));
  }
  postedCome_.notify_one();
}

void Toolkit::WaitForEvents(std::chrono::milliseconds timeout) {
  std::unique_lock lock(postedMutex_);
  postedCome_.wait_for(lock, timeout, [this] { return !posted_.empty(); });
  while (!posted_.empty()) {
    std::function<void()> call = std::move(posted_.front());
    posted_.pop_front();
    lock.unlock();
    call();
    lock.lock();
  }
}

}  // namespace orvane
