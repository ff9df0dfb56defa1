#pragma once

#include "shell/win32/win32_api.h"

// Dots per inch of a window, and what depends on them. The functions of Windows 10
// that take a dpi are looked up at run time; older systems get the system's dpi.
namespace orvane::win32 {

int WindowDpi(HWND window);

// The size of a window whose client area is clientWidth × clientHeight at dpi.
SIZE WindowSizeFor(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi);

int SystemMetricForDpi(int index, int dpi);

// The font of the layouts (kLayoutFontPoints) in the system's message face, at dpi.
HFONT CreateLayoutFont(int dpi);

}  // namespace orvane::win32
