/*
 * Turns encoded image bytes in memory into a GDI bitmap through WIC and stretches that bitmap onto
 * a device context. Decode chains a stream, a decoder, the first frame and a converter to 32-bit
 * BGR, then copies the converted pixels into a DIB section. The Picture it returns owns that
 * section and deletes it in its destructor, so no COM object outlives Decode.
 */
#include "shell/win32/picture.h"

#include <cstdint>
#include <utility>

namespace orvane::win32 {
namespace {

// Larger pictures are not previews; refusing them keeps a damaged header from
// asking for gigabytes.
constexpr std::uint64_t kMaxPixels = std::uint64_t{64} << 20;

template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  // Hands a creating call the place for its pointer. Call it only while p_ is null, as the old
  // reference would be overwritten, not released.
  T** out() { return &p_; }

 private:
  T* p_ = nullptr;
};

// COM for this thread while a picture decodes, unless it is there already.
class ComScope {
 public:
  ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    // S_FALSE, for a thread already initialised, is a success too and needs its CoUninitialize. A
    // refusal because of another threading mode must not be balanced.
    if (SUCCEEDED(hr_)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

}  // namespace

Picture::Picture(HBITMAP bitmap, int width, int height)
    : bitmap_(bitmap), width_(width), height_(height) {}

Picture::~Picture() { ::DeleteObject(bitmap_); }

std::unique_ptr<Picture> Picture::Decode(std::string_view bytes) {
  // The length goes to WIC as a DWORD, so a longer input would be cut short by the cast.
  if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return nullptr;
  // Declared before the COM pointers, so it is destroyed after them: they are released while COM
  // is still up.
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out())))) {
    return nullptr;
  }
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  Com<IWICFormatConverter> converter;
  UINT width = 0;
  UINT height = 0;
  auto* data = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(data, static_cast<DWORD>(bytes.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.out())) ||
      FAILED(decoder->GetFrame(0, frame.out())) ||
      FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGR,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&width, &height))) {
    return nullptr;
  }
  // Multiplied in 64 bits, so huge sides cannot wrap. 8192 by 8192 is exactly the limit and
  // passes; its 268,435,456 bytes still fit the UINT sizes given to CopyPixels.
  if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxPixels) return nullptr;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  const UINT stride = width * 4;
  // No Picture owns the bitmap yet, so a failed copy deletes it here.
  if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) {
    ::DeleteObject(bitmap);
    return nullptr;
  }
  return std::unique_ptr<Picture>(
      new Picture(bitmap, static_cast<int>(width), static_cast<int>(height)));
}

void Picture::Draw(HDC dc, const RECT& target) const {
  const HDC source = ::CreateCompatibleDC(dc);
  if (source == nullptr) return;
  // The old object goes back before the DC is deleted, which leaves bitmap_ free for the next
  // Draw.
  const HGDIOBJ old = ::SelectObject(source, bitmap_);
  ::SetStretchBltMode(dc, HALFTONE);
  ::SetBrushOrgEx(dc, 0, 0, nullptr);
  ::StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
               source, 0, 0, width_, height_, SRCCOPY);
  ::SelectObject(source, old);
  ::DeleteDC(source);
}

}  // namespace orvane::win32
