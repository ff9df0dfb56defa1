#pragma once

#include <QLocalServer>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

namespace orvane::qt {

// This process's hold on a game folder (its InstanceKey): a local server of that
// name, so that a second start on the same folder brings this window forward rather
// than open another one over it.
class InstanceClaim {
 public:
  // The claim on key; null when a running program holds it: it has been asked to
  // bring its window forward.
  static std::unique_ptr<InstanceClaim> Claim(const std::string& key);
  ~InstanceClaim();
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;

  // The window a second start brings forward.
  void SetWindow(QWidget* window);

 private:
  explicit InstanceClaim(std::unique_ptr<QLocalServer> server);
  void BringForward();

  std::unique_ptr<QLocalServer> server_;
  QPointer<QWidget> window_;
};

}  // namespace orvane::qt
