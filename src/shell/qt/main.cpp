#include <QApplication>
#include <filesystem>

#include "shell/qt/app_icon.h"
#include "shell/qt/form1.h"
#include "shell/qt/qt_host.h"
#include "ui/action_runner.h"
#include "ui/start_up.h"

int main(int argc, char** argv) {
  using namespace orvane;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kAppTitle.data(), kAppTitle.size()));
  QApplication::setWindowIcon(qt::AppIcon());

  // The game folder is this program's folder, or the first argument.
  Path root = argc > 1 ? PathFromBytes(argv[1]) : ExecutableFolder();
  std::error_code ec;
  const Path absolute = std::filesystem::absolute(root, ec);
  if (!ec) root = absolute;
  const GameFolder game(root);

  qt::QtHost host;
  if (!StartUp(game, host)) return 1;
  ActionRunner runner(game, host);
  qt::Form1 form(runner);
  form.show();
  return app.exec();
}
