#pragma once

// The toast host of a window: shows one floating toast at a time at the
// bottom of its host widget, with an entrance and exit fade, and closes it
// after the standard display time counted from the end of its entrance.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

namespace qk {

class Clock;
class PanelSlide;
class Timer;

// One shown toast; closes it and tells when it has closed.
class QkToastHandle : public QObject {
  Q_OBJECT
 public:
  void close();
  bool isClosed() const { return _closed; }
  QWidget* toast() const { return _toast; }

 signals:
  void closed();

 private:
  friend class QkToastHost;
  explicit QkToastHandle(QObject* parent) : QObject(parent) {}
  void _finish();

  QPointer<class QkToastHost> _host;
  QPointer<QWidget> _toast;
  bool _closed = false;
  bool _closing = false;
};

// The height in `window` (its own coordinates) that floating toasts keep
// above, so they do not cover the lists that lie below it (the shell's
// toolbox); none: the window's bottom.
void qkSetToastFloor(QWidget* window, std::optional<int> y);
std::optional<int> qkToastFloor(const QWidget* window);

class QkToastHost : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDisplayTime{4000};

  struct Options {
    int left = 16;
    int right = 16;
    int bottom = 16;
    std::chrono::milliseconds entrance{160};
    std::chrono::milliseconds exit{160};
    std::chrono::milliseconds display{kDisplayTime};
  };

  // Attaches a host to `widget`; null clock: the system clock.
  static QkToastHost* install(QWidget* widget, Clock* clock = nullptr);
  static QkToastHost* of(const QWidget* place);

  // Shows `content` (taken over) as the current toast, replacing none: hide
  // the current one first where a toast should replace it.
  QkToastHandle* show(QWidget* content, const Options& options);
  // Hides the current toast at once.
  void hideCurrent();
  QkToastHandle* current() const { return _current; }
  QWidget* widget() const;
  Clock& clock() const { return *_clock; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class QkToastHandle;
  QkToastHost(QWidget* widget, Clock* clock);
  void _place();
  void _exit(QkToastHandle* handle);

  Clock* _clock;
  QPointer<QkToastHandle> _current;
  Options _options;
};

}  // namespace qk
