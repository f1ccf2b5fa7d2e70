#pragma once

// Network reachability as the platform reports it.

#include <QObject>

namespace qk {

class Reachability : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~Reachability() override = default;

 signals:
  // The connectivity listing changed to one that holds some kind of network.
  void networkAvailable();
};

// QNetworkInformation's reachability: fires when it becomes local, site or
// online. Without a usable backend it never fires.
class QtReachability final : public Reachability {
  Q_OBJECT
 public:
  explicit QtReachability(QObject* parent = nullptr);
  bool hasBackend() const { return _hasBackend; }

 private:
  bool _hasBackend = false;
};

}  // namespace qk
