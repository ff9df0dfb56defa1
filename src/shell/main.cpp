/*
 * Starts the program: settles the game folder, lets StartUp accept or refuse it, then opens the
 * main window and runs the event loop.
 */
#include <QApplication>
#include <filesystem>

#include "shell/action_runner.h"
#include "shell/app_icon.h"
#include "shell/form1.h"
#include "shell/qt_host.h"
#include "shell/start_up.h"

int main(int argc, char** argv) {
  using namespace orvane;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kAppTitle.data(), kAppTitle.size()));
  QApplication::setWindowIcon(AppIcon());

  // The game folder is this program's folder, or the first argument.
  Path root = argc > 1 ? PathFromBytes(argv[1]) : ExecutableFolder();
  std::error_code ec;
  const Path absolute = std::filesystem::absolute(root, ec);
  // If no absolute path can be made, the path is used as it was given.
  if (!ec) root = absolute;
  const GameFolder game(root);

  QtHost host;
  if (!StartUp(game, host)) return 1;
  // The form refers to the runner and the runner to the host, so this order destroys each before
  // what it uses.
  ActionRunner runner(game, host);
  Form1 form(runner);
  form.show();
  return app.exec();
}
