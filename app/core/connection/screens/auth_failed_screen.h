#pragma once

// "/auth-failed": the gateway refused this build's development token.
//
// Created by the route table as
//   new AuthFailedScreen()
// below the ConnectionScope. "Close app" is the route's exit: the
// exitRequested() signal; connect it to the row's GateExit.

#include "core/connection/screens/gate_parts.h"

namespace qk {

class QkButton;

class AuthFailedScreen : public GateScreen {
  Q_OBJECT
 public:
  explicit AuthFailedScreen(QWidget* parent = nullptr);
  QkButton* retryButton() const { return _retry; }
  QkButton* exitButton() const { return _exit; }

 signals:
  void exitRequested();

 protected:
  void build(QVBoxLayout* column) override;

 private:
  QkButton* _retry = nullptr;
  QkButton* _exit = nullptr;
};

}  // namespace qk
