#pragma once

// Small helpers shared by the libFuzzer targets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "base/host.h"

namespace orvane::fuzz {

// A failed property: abort, so that libFuzzer keeps the input.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Takes the text up to the first `separator` off the front of input (all of it when
// there is none).
inline std::string_view TakeUntil(std::string_view& input, char separator) {
  const std::size_t at = input.find(separator);
  const std::string_view head = input.substr(0, at);
  input.remove_prefix(at == std::string_view::npos ? input.size() : at + 1);
  return head;
}

// A folder of the fuzzing process under the system's temporary folder. Fresh()
// empties it for the next input; the folder goes when the process ends.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view name) {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("orvane-fuzz-" + std::string(name) + "-" + std::to_string(random()) +
             std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Removes everything in the folder.
  const std::filesystem::path& Fresh() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      std::filesystem::remove_all(entry.path());
    }
    return path_;
  }

 private:
  std::filesystem::path path_;
};

// A host that says nothing; it counts the messages.
class QuietHost : public Host {
 public:
  void ShowMessage(std::string_view, std::string_view, Icon) override { ++messages; }
  int messages = 0;
};

}  // namespace orvane::fuzz
