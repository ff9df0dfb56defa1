#include <filesystem>

#include "shell/win32/form1.h"
#include "shell/win32/win32_api.h"
#include "shell/win32/win32_host.h"
#include "shell/win32/window.h"
#include "ui/action_runner.h"
#include "ui/start_up.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int show) {
  using namespace orvane;
  // The game folder is this program's folder, or the first argument.
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  Path root = argv != nullptr && argc > 1 ? Path(argv[1]) : ExecutableFolder();
  if (argv != nullptr) ::LocalFree(argv);
  std::error_code ec;
  const Path absolute = std::filesystem::absolute(root, ec);
  if (!ec) root = absolute;
  const GameFolder game(root);

  win32::Win32Host host;
  if (!StartUp(game, host)) return 1;
  ActionRunner runner(game, host);
  win32::Form1 form(runner, true);
  form.Show(show);
  return win32::RunMessageLoop();
}
