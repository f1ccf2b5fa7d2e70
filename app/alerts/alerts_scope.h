#pragma once

// Hands the alerts store, the notifications controller, the push service
// and the deep-link router to the screens below a widget. Without a scope
// the shell offers no Alerts tab, bell, notifications panel or menu items.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QWidget;

namespace qk {

class AlertsStore;
class DeepLinkRouter;
class NotificationsController;
class PushService;

class AlertsScope : public QObject {
  Q_OBJECT
 public:
  struct Members {
    AlertsStore* store = nullptr;
    NotificationsController* notifications = nullptr;
    PushService* push = nullptr;
    DeepLinkRouter* links = nullptr;
  };

  explicit AlertsScope(QWidget* host);
  AlertsScope(QWidget* host, Members members);
  static AlertsScope* maybeOf(const QWidget* place);

  // Tells the dependants when any member differs from the one held.
  void update(Members members);
  const Members& members() const { return _members; }
  AlertsStore* store() const { return _members.store; }
  NotificationsController* notifications() const { return _members.notifications; }
  PushService* push() const { return _members.push; }
  DeepLinkRouter* links() const { return _members.links; }

  // The controller's notifications not yet read; 0 without one.
  int unreadCount() const;

 signals:
  // A member changed, or the controller's list did.
  void changed();

 private:
  void _follow();
  Members _members;
  QMetaObject::Connection _listening;
};

}  // namespace qk
