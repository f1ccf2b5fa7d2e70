#pragma once

// What the shell reads of the alerts and notifications: offered to the
// screens below a widget. Without a scope the shell shows no Alerts tab,
// bell, notifications panel or menu items.

#include <QObject>

class QWidget;

namespace qk {

class AlertsScope : public QObject {
  Q_OBJECT
 public:
  explicit AlertsScope(QWidget* host);
  static AlertsScope* maybeOf(const QWidget* place);

  // Listed notifications not yet read.
  int unreadCount() const { return _unread; }
  void setUnreadCount(int count);

 signals:
  void changed();

 private:
  int _unread = 0;
};

}  // namespace qk
