#include "core/connection/message_channel.h"

#include <algorithm>

namespace qk {

MessageChannel::ListenerId MessageChannel::listen(Listener listener) {
  const ListenerId id = _nextId++;
  // A delivery in progress may be iterating _entries: never grow it then.
  (_delivering > 0 ? _joining : _entries).push_back({id, std::move(listener)});
  return id;
}

MessageChannel::ListenerId MessageChannel::listen(QObject* context, Listener listener) {
  const ListenerId id = listen(std::move(listener));
  connect(context, &QObject::destroyed, this, [this, id] { unlisten(id); });
  return id;
}

void MessageChannel::unlisten(ListenerId id) {
  if (id == 0) return;
  const auto same = [id](const Entry& e) { return e.id == id; };
  if (auto it = std::find_if(_joining.begin(), _joining.end(), same); it != _joining.end()) {
    _joining.erase(it);
    return;
  }
  auto it = std::find_if(_entries.begin(), _entries.end(), same);
  if (it == _entries.end()) return;
  if (_delivering > 0) {
    // The callback may be running: it is destroyed after the delivery.
    it->id = 0;
    _stoppedWhileDelivering = true;
  } else {
    _entries.erase(it);
  }
}

int MessageChannel::listenerCount() const {
  int n = int(_joining.size());
  for (const Entry& e : _entries) n += e.id != 0;
  return n;
}

void MessageChannel::deliver(const ServerMessagePtr& message) {
  struct Depth {
    MessageChannel* c;
    ~Depth() {
      if (--c->_delivering == 0) c->sweep();
    }
  } depth{this};
  ++_delivering;
  const size_t n = _entries.size();
  for (size_t i = 0; i < n; ++i) {
    const Entry& e = _entries[i];
    if (e.id != 0) e.call(message);
  }
}

void MessageChannel::sweep() {
  if (_stoppedWhileDelivering) {
    _stoppedWhileDelivering = false;
    std::erase_if(_entries, [](const Entry& e) { return e.id == 0; });
  }
  if (!_joining.empty()) {
    for (Entry& e : _joining) _entries.push_back(std::move(e));
    _joining.clear();
  }
}

}  // namespace qk
