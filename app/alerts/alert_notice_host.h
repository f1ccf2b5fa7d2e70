#pragma once

// Tells the trader at once that a price alert fired, wherever the trader
// is: a toast per fired alert over the whole window (above every screen and
// dialog), the system alert sound when the alert asks for sound, and the
// price-alert haptic moment. Toasts stay until dismissed, opened or pushed
// out by newer ones; at most three show.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class AppLocalizations;

class AlertsStore;
class Connection;
class QkToast;
struct FiredAlert;

// The chart link of a symbol: "qk://chart/" + the symbol percent-encoded,
// so that "/", "?" or "#" in a symbol stay inside the one path segment.
QString chartLinkFor(const QString& symbol);

class AlertNoticeHost : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxShown = 3;

  struct Inputs {
    AlertsStore* store = nullptr;  // its fired stream
    std::function<std::optional<int>(const QString& symbol)> digitsOf;
    std::function<void(const QString& symbol)> openChart;
    // The platform's alert sound; none: QApplication::beep.
    std::function<void()> sound;
    // The session the alerts belong to: its toasts go when it ends (signed
    // out or expired), so none stays over the login screen.
    Connection* connection = nullptr;
  };

  // Shows the toasts over the window of `content`.
  AlertNoticeHost(QWidget* content, Inputs inputs);
  ~AlertNoticeHost() override;

  // Follows the fired stream of another store; shown toasts stay.
  void setStore(AlertsStore* store);

  struct Notice {
    int id = 0;
    QString symbol;
    int64_t price = 0;
    std::optional<int> digits;
  };
  const QList<Notice>& notices() const { return _notices; }
  QList<QkToast*> toasts() const;

  void _onFired(const FiredAlert& fired);
  void _dismiss(int id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _rebuild();
  void _applyTexts();
  static QString _message(const AppLocalizations& l, const Notice& n);
  void _place();
  void _onSessionState();
  QWidget* _window() const;

  QPointer<QWidget> _content;
  Inputs _in;
  QPointer<AlertsStore> _store;
  QMetaObject::Connection _sub;
  QMetaObject::Connection _routes;
  QMetaObject::Connection _session;
  QPointer<QWidget> _watchedWindow;
  QList<Notice> _notices;
  QList<QPointer<QkToast>> _toasts;
  int _nextId = 0;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
