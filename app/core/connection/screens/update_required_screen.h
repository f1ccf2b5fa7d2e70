#pragma once

// "/update-required" and "/update-required-before-login": this version of
// the application is no longer accepted.
//
// Created by the route table as
//   new UpdateRequiredScreen(beforeLogin, startRequired)
// below the ConnectionScope, whose update link and update action it shows.
// `startRequired` answers whether the required update started (the update
// controller's startRequired); without it the scope's startRequiredUpdate
// answers, and with neither the press counts as started. The exit button ("Back" before login,
// else "Log out") is the exitRequested() signal; connect it to the row's
// GateExit.

#include <QPointer>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "core/connection/screens/gate_parts.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class QkButton;
class GateSelectableText;

class UpdateRequiredScreen : public GateScreen {
  Q_OBJECT
 public:
  using StartRequired = std::function<QCoro::Task<bool>()>;

  explicit UpdateRequiredScreen(bool beforeLogin = false, StartRequired startRequired = {},
                                QWidget* parent = nullptr);
  ~UpdateRequiredScreen() override;

  bool beforeLogin() const { return _beforeLogin; }
  bool linkShown() const { return _linkShown; }
  bool startFailed() const { return _startFailed; }
  QkButton* updateButton() const { return _update; }
  QkButton* exitButton() const { return _exit; }

 signals:
  void exitRequested();

 protected:
  void build(QVBoxLayout* column) override;

 private:
  QCoro::Task<> pressUpdate();
  void syncLabel();
  void sync();

  bool _beforeLogin;
  StartRequired _startRequired;
  bool _linkShown = false;
  bool _startFailed = false;
  QMetaObject::Connection _actionListener;
  QkButton* _update = nullptr;
  QkButton* _exit = nullptr;
  QWidget* _failure = nullptr;
  QWidget* _linkHeading = nullptr;
  GateSelectableText* _link = nullptr;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
