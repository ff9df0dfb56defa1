#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#endif

namespace orvane::test {

// Makes real symbolic links for a test and deletes them (before the test's folders
// go). Wine has no CreateSymbolicLinkW: there the host's ln makes them, and only
// links to existing folders, since Wine shows a link to a file as the file and a
// dangling link not at all. Wine cannot delete a link to a folder either: the host's
// rm does that for the test.
class Links {
 public:
  Links() = default;
  Links(const Links&) = delete;
  Links& operator=(const Links&) = delete;
  ~Links() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) Remove(*it);
  }

  // A link at link naming target (a folder when folder is set). False when this
  // system cannot make one that it shows as a link: the case cannot be tested here.
  bool Make(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
#ifndef _WIN32
    std::error_code ec;
    if (folder) {
      std::filesystem::create_directory_symlink(target, link, ec);
    } else {
      std::filesystem::create_symlink(target, link, ec);
    }
    if (ec) return false;
#else
    const DWORD flags =
        (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags) ||
        !Shown(link)) {
      if (!UnderWine() || !folder || !std::filesystem::is_directory(target)) return false;
      RunOnHost(L"ln", {L"-s", HostPath(target), HostPath(link)});
      if (!WaitUntil([&] { return Shown(link); })) return false;
    }
#endif
    made_.push_back(link);
    return true;
  }

  // Deletes the link, whether or not the code under test already has.
  static void Remove(const std::filesystem::path& link) {
#ifndef _WIN32
    std::error_code ec;
    std::filesystem::remove(link, ec);
#else
    if (!Shown(link)) return;
    if (::RemoveDirectoryW(link.wstring().c_str()) || ::DeleteFileW(link.wstring().c_str())) {
      return;
    }
    if (UnderWine()) {
      RunOnHost(L"rm", {L"-f", HostPath(link)});
      WaitUntil([&] { return !Shown(link); });
    }
#endif
  }

#ifdef _WIN32
  static bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  }
#else
  static bool UnderWine() { return false; }
#endif

 private:
#ifdef _WIN32
  static bool Shown(const std::filesystem::path& link) {
    const DWORD a = ::GetFileAttributesW(link.wstring().c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  // Wine gives no handle to wait for a host program: its effect is waited for.
  template <typename Done>
  static bool WaitUntil(Done done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      ::Sleep(10);
    }
    return false;
  }

  static std::wstring HostPath(const std::filesystem::path& path) {
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return {};
    char* name = unixName(std::filesystem::absolute(path).wstring().c_str());
    std::wstring wide;
    for (const char* c = name; c != nullptr && *c != '\0'; ++c) wide += static_cast<wchar_t>(*c);
    if (name != nullptr) ::HeapFree(::GetProcessHeap(), 0, name);
    return wide;
  }

  static void RunOnHost(const std::wstring& program, const std::vector<std::wstring>& args) {
    std::wstring command = program;
    for (const auto& a : args) command += L" \"" + a + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const std::wstring file = L"Z:\\bin\\" + program;
    if (::CreateProcessW(file.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &info)) {
      ::CloseHandle(info.hThread);
      ::CloseHandle(info.hProcess);
    }
  }
#endif

  std::vector<std::filesystem::path> made_;
};

}  // namespace orvane::test
