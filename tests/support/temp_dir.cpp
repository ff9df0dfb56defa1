/*
 * Gives tests a private folder that is deleted with its owner, and reads and writes whole files
 * byte for byte. Failures throw, except during the clean-up.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace orvane::test {

TempDir::TempDir() {
  std::random_device rd;
  std::mt19937_64 rng(rd());
  const auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto candidate = base / ("orvane-test-" + std::to_string(rng()));
    // create_directory returns false when the name already exists, so the folder taken is one made
    // here, and the destructor deletes nothing that was there before.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error code keeps both calls from throwing out of the destructor. The owner's rights come
  // first, since a test may have taken them from the folder.
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  // A bare file name has an empty parent, for which there is nothing to create.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // One read of the whole file: the snapshots of a game folder read every file of it,
  // the tools' programs among them, many times over.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg gives -1 on failure, which must be caught before the cast to an unsigned size.
  if (size < 0) throw std::runtime_error("cannot read " + path.string());
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), size);
  // A file that yields fewer bytes than measured is an error, not a shorter result.
  if (in.gcount() != size) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

// Every line gets an ending, the last one too: "a", "b" gives "a\r\nb\r\n", and no lines give "".
std::string Crlf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (auto line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace orvane::test
