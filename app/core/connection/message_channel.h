#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qk/v0/envelope.pb.h"

namespace qk {

using ServerMessagePtr = std::shared_ptr<const v0::ServerMessage>;

// The broadcast channel of server messages. It has no memory: a listener
// sees only what is forwarded after it started listening. Listeners are a
// plain list of callbacks, called in the order they started; a listener may
// stop itself or another one while a message is being delivered, and one
// that starts meanwhile sees the next message first. The Qt signal
// `received` carries the same messages for connections made the Qt way.
class MessageChannel : public QObject {
  Q_OBJECT
 public:
  using Listener = std::function<void(const ServerMessagePtr& message)>;
  using ListenerId = uint64_t;

  using QObject::QObject;

  // Starts a listener; it is called for every message until unlisten().
  ListenerId listen(Listener listener);
  // The same, ending also when `context` is destroyed.
  ListenerId listen(QObject* context, Listener listener);
  // Stops a listener at once, even during a delivery; unknown ids are ignored.
  void unlisten(ListenerId id);
  int listenerCount() const;

  bool isClosed() const { return _closed; }
  void close() { _closed = true; }
  void forward(const ServerMessagePtr& message) {
    if (_closed) return;
    if (!_entries.empty()) deliver(message);
    // Without Qt connections this costs a check, no call.
    emit received(message);
  }

 signals:
  void received(const qk::ServerMessagePtr& message);

 private:
  struct Entry {
    ListenerId id;  // 0 once stopped during a delivery
    Listener call;
  };
  void deliver(const ServerMessagePtr& message);
  void sweep();

  std::vector<Entry> _entries;
  // Listeners started during a delivery join after it.
  std::vector<Entry> _joining;
  ListenerId _nextId = 1;
  int _delivering = 0;
  bool _stoppedWhileDelivering = false;
  bool _closed = false;
};

}  // namespace qk

Q_DECLARE_METATYPE(qk::ServerMessagePtr)
