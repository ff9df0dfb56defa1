#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orvane::test {

// A fresh folder under the system's temporary folder, removed with its content
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Small file helpers for fixtures (independent of the code under test).
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& path);

// The lines, each ended by CRLF (as the main window leaves a package file).
std::string Crlf(std::initializer_list<std::string_view> lines);

}  // namespace orvane::test
