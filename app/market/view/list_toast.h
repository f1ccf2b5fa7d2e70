#pragma once

// The toast that confirms a list change and offers to undo it: placed 16
// pixels from the right and 76 from the bottom of the window, 460 wide, it
// fades in, stays 4 s and fades out; at most one is on show.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class Clock;
class QkToast;
class Timer;

class ListToast : public QObject {
  Q_OBJECT
 public:
  explicit ListToast(QWidget* owner, Clock* clock = nullptr);
  ~ListToast() override;

  void show(const QString& text, std::function<void()> undo);
  void dismiss(bool fade = true);
  // The toast on show, or null.
  QWidget* shown() const { return _entry; }
  QkToast* toast() const { return _toast; }

 private:
  QPointer<QWidget> _owner;
  Clock* _clock;
  QPointer<QWidget> _entry;
  QkToast* _toast = nullptr;
  std::unique_ptr<Timer> _timer;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
