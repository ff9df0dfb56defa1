#include "shell/qt/single_instance.h"

#include <QLocalSocket>

namespace orvane::qt {
namespace {

constexpr int kConnectMilliseconds = 1000;

// Whether a program listens under name; it is then asked to come forward.
bool AskRunningToComeForward(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kConnectMilliseconds)) return false;
  socket.write("forward\n");
  socket.waitForBytesWritten(kConnectMilliseconds);
  socket.disconnectFromServer();
  return true;
}

}  // namespace

std::unique_ptr<InstanceClaim> InstanceClaim::Claim(const std::string& key) {
  const QString name = QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
  if (AskRunningToComeForward(name)) return nullptr;
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name)) {
    // Left behind by a program that did not end cleanly: nobody answered on it.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
      // Without the server the program still runs; it just cannot be found.
      return std::unique_ptr<InstanceClaim>(new InstanceClaim(nullptr));
    }
  }
  return std::unique_ptr<InstanceClaim>(new InstanceClaim(std::move(server)));
}

InstanceClaim::InstanceClaim(std::unique_ptr<QLocalServer> server) : server_(std::move(server)) {
  if (!server_) return;
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
    BringForward();
  });
}

InstanceClaim::~InstanceClaim() {
  if (server_) server_->close();
}

void InstanceClaim::SetWindow(QWidget* window) { window_ = window; }

void InstanceClaim::BringForward() {
  if (!window_) return;
  window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

}  // namespace orvane::qt
