#pragma once

// The scope near the root of the screen tree that hands the connection and
// the update links down to every screen below it. A scope is attached to a
// widget; screens find the nearest one by walking up their parent chain.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class QWidget;

namespace qk {

class Connection;
class ObservableBase;
class PreLoginUpdates;

// A scope looked up where none is.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class ConnectionScope : public QObject {
  Q_OBJECT
 public:
  struct Members {
    Connection* connection = nullptr;
    std::optional<QString> updateLink;            // the brand pack's download address
    // UpdateController.startRequired: whether the required update started.
    std::function<QCoro::Task<bool>()> startRequiredUpdate;
    const ObservableBase* updateAction = nullptr;  // UpdateController.action
    PreLoginUpdates* preLogin = nullptr;
  };

  // Attaches the scope to `host` (which owns it).
  ConnectionScope(QWidget* host, Members members);

  // Rebuilds the scope; dependants hear changed() when the connection
  // object, the update link or the pre-login holder differ.
  void update(Members members);

  Connection& connection() const { return *_members.connection; }
  const std::optional<QString>& updateLink() const { return _members.updateLink; }
  const std::function<QCoro::Task<bool>()>& startRequiredUpdate() const { return _members.startRequiredUpdate; }
  const ObservableBase* updateAction() const { return _members.updateAction; }
  PreLoginUpdates* preLogin() const { return _members.preLogin; }

  // The nearest scope at or above `context`; none.
  static ConnectionScope* maybeOf(const QWidget* context);
  // The nearest scope; throws StateError "ConnectionScope missing above "
  // followed by the asking widget's class name.
  static ConnectionScope& of(const QWidget* context);
  static PreLoginUpdates* preLoginOf(const QWidget* context);

 signals:
  void changed();

 private:
  Members _members;
};

}  // namespace qk
