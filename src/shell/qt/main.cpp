#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "shell/qt/app_icon.h"
#include "shell/qt/form1.h"
#include "shell/qt/qt_host.h"
#include "shell/qt/single_instance.h"
#include "ui/action_runner.h"
#include "ui/form1.h"
#include "ui/settings.h"
#include "ui/start_up.h"

int main(int argc, char** argv) {
  using namespace orvane;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kAppTitle.data(), kAppTitle.size()));
  QApplication::setWindowIcon(qt::AppIcon());

  // The game folder is the first argument, or the folder the program was started in,
  // or this program's folder, or the one chosen before. A package file or a downloaded
  // archive as the argument (opened from the file manager) is added once the window is up.
  std::optional<Path> given;
  std::optional<Path> toAdd;
  if (argc > 1) {
    given = PathFromBytes(argv[1]);
    std::error_code ec;
    const Path absolute = std::filesystem::absolute(*given, ec);
    if (!ec) given = absolute;
    if (FileExists(*given) && IsPackageDrop(*given)) {
      toAdd = std::move(given);
      given.reset();
    }
  }
  qt::QtHost host;
  const Path settingsFile = WindowSettingsFile();
  std::error_code ec;
  const Path startFolder = std::filesystem::current_path(ec);
  const auto root = ChooseGameFolder(given, startFolder, ExecutableFolder(), settingsFile, host);
  if (!root) return 1;
  const GameFolder game(*root);
  // A second start on this folder brings the first one's window forward instead.
  const auto claim = qt::InstanceClaim::Claim(InstanceKey(*root));
  if (!claim) return 0;

  if (!StartUp(game, host)) return 1;
  ActionRunner runner(game, host);
  runner.toolTimeLimit = LoadWindowSettings(settingsFile).toolTimeLimit;
  runner.toolTimeLimitHint = ToolTimeLimitHint(settingsFile);
  qt::Form1 form(runner);
  claim->SetWindow(&form);
  form.show();
  if (toAdd) {
    QTimer::singleShot(0, &form, [&form, file = *toAdd] { form.Logic().AddPackages({file}); });
  }
  return app.exec();
}
