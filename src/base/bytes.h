#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Little-endian numbers in byte strings, as the game's files store them.
namespace orvane {

// The first four bytes of bytes (which holds at least four).
inline std::uint32_t ReadLittleEndian32(std::string_view bytes) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return v;
}

inline void AppendLittleEndian32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string LittleEndian32(std::uint32_t v) {
  std::string out;
  AppendLittleEndian32(out, v);
  return out;
}

}  // namespace orvane
