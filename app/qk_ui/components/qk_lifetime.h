#pragma once

// The one guard for async work.
//
// An object that starts work finishing later (a coroutine that resumes after
// a wait, a timer, a worker's answer, a callback handed to another object)
// holds a `QkLifetime`, declared as its last member so it ends before any
// other member goes. Each continuation takes a `QkLifeToken` and tests it
// after every resumed wait; a callback is wrapped with `guard` (or connected
// with `qkConnect`) and simply does nothing once its owner is gone.
//
//   co_await std::move(reading);
//   if (!life) co_return;
//
//   _link.messages(_life.guard([this](const Msg& m) { _onMessage(m); }));
//
// `end()` lets an owner that is disposed before it is destroyed stop its
// continuations early. Everything runs on the thread that owns the object;
// a token may be copied to and tested on another thread.

#include <QMetaObject>
#include <QObject>
#include <memory>
#include <type_traits>
#include <utility>

namespace qk {

class QkLifetime;

// A continuation's view of its owner: true while the owner lives and has not
// ended its work. A default token is never alive.
class QkLifeToken {
 public:
  QkLifeToken() = default;

  bool alive() const noexcept {
    const std::shared_ptr<const bool> flag = _flag.lock();
    return flag && *flag;
  }
  explicit operator bool() const noexcept { return alive(); }

 private:
  friend class QkLifetime;
  explicit QkLifeToken(std::weak_ptr<const bool> flag) : _flag(std::move(flag)) {}
  std::weak_ptr<const bool> _flag;
};

class QkLifetime {
 public:
  QkLifetime() = default;
  ~QkLifetime() { end(); }
  QkLifetime(const QkLifetime&) = delete;
  QkLifetime& operator=(const QkLifetime&) = delete;

  QkLifeToken token() const { return QkLifeToken(std::weak_ptr<const bool>(_flag)); }

  // Every token taken so far, and every guarded callback, goes dead now.
  void end() noexcept {
    if (_flag) *_flag = false;
  }
  bool ended() const noexcept { return !*_flag; }

  // `f` wrapped so that it runs only while this lifetime lasts; once it has
  // ended the call does nothing (and returns a default value).
  template <typename F>
  auto guard(F&& f) const;

 private:
  std::shared_ptr<bool> _flag = std::make_shared<bool>(true);
};

// A callable that runs its function only while its token is alive. Its call
// operator takes exactly what the function takes, so signal connections see
// the function's own arguments.
template <typename F>
class QkGuarded {
 public:
  QkGuarded(QkLifeToken token, F f) : _token(std::move(token)), _f(std::move(f)) {}

  template <typename... A>
  auto operator()(A&&... a) -> decltype(std::declval<F&>()(std::forward<A>(a)...)) {
    return call(_token, _f, std::forward<A>(a)...);
  }
  template <typename... A>
  auto operator()(A&&... a) const -> decltype(std::declval<const F&>()(std::forward<A>(a)...)) {
    return call(_token, _f, std::forward<A>(a)...);
  }

 private:
  template <typename G, typename... A>
  static auto call(const QkLifeToken& token, G& f, A&&... a) -> decltype(f(std::forward<A>(a)...)) {
    using R = decltype(f(std::forward<A>(a)...));
    if (!token) {
      if constexpr (std::is_void_v<R>) {
        return;
      } else {
        return R{};
      }
    }
    return f(std::forward<A>(a)...);
  }

  QkLifeToken _token;
  F _f;
};

template <typename F>
auto QkLifetime::guard(F&& f) const {
  return QkGuarded<std::decay_t<F>>(token(), std::forward<F>(f));
}

// Connects `signal` to `f`, which runs only while `life` lasts. `context`
// (the receiver) sets the thread the call runs on and cuts the connection
// when it goes; it defaults to the sender.
template <typename Sender, typename Signal, typename F>
QMetaObject::Connection qkConnect(const Sender* sender, Signal signal, const QkLifetime& life, F&& f,
                                  const QObject* context = nullptr) {
  return QObject::connect(sender, signal, context ? context : static_cast<const QObject*>(sender),
                          life.guard(std::forward<F>(f)));
}

}  // namespace qk
