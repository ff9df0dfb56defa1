#pragma once

#include <memory>
#include <string_view>

#include "shell/win32/win32_api.h"

namespace orvane::win32 {

// A decoded picture, drawn stretched into a rectangle.
class Picture {
 public:
  // Decodes a JPEG (or another format the system's imaging component reads); null
  // when the bytes do not decode.
  static std::unique_ptr<Picture> Decode(std::string_view bytes);

  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }

  void Draw(HDC dc, const RECT& target) const;

 private:
  Picture(HBITMAP bitmap, int width, int height);

  HBITMAP bitmap_;
  int width_;
  int height_;
};

}  // namespace orvane::win32
