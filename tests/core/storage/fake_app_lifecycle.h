#pragma once

#include "core/platform/app_lifecycle.h"
#include "core/platform/secure_storage.h"

#include <optional>

namespace qk::test {

// A lifecycle the test drives: requestExit() is accepted (turned into
// exitRequested) or refused with a platform error; respondExit() is counted.
class FakeAppLifecycle final : public AppLifecycle {
 public:
  State state() const override { return _state; }
  void respondExit() override { ++exitResponses; }
  QCoro::Task<void> requestExit() override {
    if (refusal) throw *refusal;
    emit exitRequested();
    co_return;
  }

  void setState(State s) {
    _state = s;
    emit stateChanged(s);
  }
  void askToExit() { emit exitRequested(); }

  int exitResponses = 0;
  std::optional<PlatformException> refusal;

 private:
  State _state = State::unknown;
};

}  // namespace qk::test
