// Reads a program's version resource and manifest as Windows does, for
// `make windows-smoke`:
//
//   resources_check EXE VERSION PRODUCT_VERSION [MANIFEST_TEXT...]
//
// VERSION is the fixed file and product version (a.b.c.d), PRODUCT_VERSION the
// ProductVersion string, and each MANIFEST_TEXT must occur in the manifest.
// OriginalFilename must be EXE's own name. Prints what it found; status 1 on any
// difference.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The length -1 makes both calls count the closing NUL, so n is one more than the text: "abc"
// gives 4 and a string of 3. The second call's NUL falls on the string's own terminator. Failure
// (0) and empty text (1) both give an empty string.
std::wstring Wide(const char* text) {
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) ::MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Dotted(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
         std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

// Looks only in this one language and code page block, so strings stored under another come back
// empty, as a missing name does. The value points into info; returning a wstring copies it out.
std::wstring StringValue(std::vector<char>& info, const wchar_t* name) {
  void* value = nullptr;
  UINT size = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!::VerQueryValueW(info.data(), key.c_str(), &value, &size) || size == 0) return {};
  return static_cast<const wchar_t*>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: resources_check EXE VERSION PRODUCT_VERSION [MANIFEST_TEXT...]\n");
    return 2;
  }
  const std::wstring exe = Wide(argv[1]);
  const std::string name = std::filesystem::path(exe).filename().string();
  int failures = 0;
  // Counts a difference and goes on, so one run reports them all. Past the usage check, only
  // unreadable version data ends the program early, since nothing is left to compare.
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), what.c_str());
      ++failures;
    }
  };

  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  std::vector<char> info(size);
  if (size == 0 || !::GetFileVersionInfoW(exe.c_str(), 0, size, info.data())) {
    std::fprintf(stderr, "%s: no version resource (error %lu)\n", name.c_str(), ::GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // The root block yields a pointer into info, not a copy, so info must outlive every use of
  // fixed.
  if (!::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
      fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    std::fprintf(stderr, "%s: no fixed version information\n", name.c_str());
    return 1;
  }
  const std::string fileVersion = Dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  const std::string productVersion = Dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  const std::string productText = Narrow(StringValue(info, L"ProductVersion"));
  const std::string original = Narrow(StringValue(info, L"OriginalFilename"));
  // Both versions are compared as text with all four parts: an argument of "1.2.3" does not match
  // 1.2.3.0.
  check(fileVersion == argv[2], "file version " + fileVersion + ", expected " + argv[2]);
  check(productVersion == argv[2], "product version " + productVersion + ", expected " + argv[2]);
  check(productText == argv[3],
        "ProductVersion \"" + productText + "\", expected \"" + argv[3] + "\"");
  check(original == name, "OriginalFilename \"" + original + "\"");
  check(!StringValue(info, L"FileDescription").empty(), "no FileDescription");

  std::string manifest;
  // Mapped as data, the program runs none of its code. If loading or finding fails, manifest stays
  // empty and the check below reports it.
  if (HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    if (HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
      if (HGLOBAL loaded = ::LoadResource(module, found)) {
        // The bytes belong to the mapped module, so they are copied before FreeLibrary.
        manifest.assign(static_cast<const char*>(::LockResource(loaded)),
                        ::SizeofResource(module, found));
      }
    }
    ::FreeLibrary(module);
  }
  check(!manifest.empty(), "no manifest (resource 1 of type 24)");
  // A plain byte search: letter case and blanks must match exactly.
  for (int i = 4; i < argc; ++i) {
    check(manifest.find(argv[i]) != std::string::npos,
          std::string("the manifest lacks ") + argv[i]);
  }
  if (failures == 0) {
    std::printf("%s: version %s, ProductVersion \"%s\", manifest with %d required settings\n",
                name.c_str(), fileVersion.c_str(), productText.c_str(), argc - 4);
  }
  return failures == 0 ? 0 : 1;
}
