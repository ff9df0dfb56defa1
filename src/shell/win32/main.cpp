#include <filesystem>
#include <optional>

#include "platform/fs.h"
#include "shell/win32/form1.h"
#include "shell/win32/single_instance.h"
#include "shell/win32/win32_api.h"
#include "shell/win32/win32_host.h"
#include "shell/win32/window.h"
#include "ui/action_runner.h"
#include "ui/settings.h"
#include "ui/start_up.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int show) {
  using namespace orvane;
  // Run elevated, the program must not follow a junction another user planted.
  EnforceRedirectionTrust();
  // The game folder is the first argument, or the folder the program was started in,
  // or this program's folder, or the one chosen before.
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::optional<Path> given;
  if (argv != nullptr && argc > 1) given = Path(argv[1]);
  if (argv != nullptr) ::LocalFree(argv);
  if (given) {
    std::error_code ec;
    const Path absolute = std::filesystem::absolute(*given, ec);
    if (!ec) given = absolute;
  }
  win32::Win32Host host;
  const Path settingsFile = WindowSettingsFile();
  std::error_code ec;
  const Path startFolder = std::filesystem::current_path(ec);
  const auto root = ChooseGameFolder(given, startFolder, ExecutableFolder(), settingsFile, host);
  if (!root) return 1;
  const GameFolder game(*root);
  // A second start on this folder brings the first one's window forward instead.
  const auto claim = win32::InstanceClaim::Claim(InstanceKey(*root));
  if (!claim) return 0;

  if (!StartUp(game, host)) return 1;
  ActionRunner runner(game, host);
  runner.toolTimeLimit = LoadWindowSettings(settingsFile).toolTimeLimit;
  runner.toolTimeLimitHint = ToolTimeLimitHint(settingsFile);
  win32::Form1 form(runner, win32::WindowRole::ProgramMain);
  claim->SetWindow(form.Handle());
  form.Show(show);
  return win32::RunMessageLoop();
}
