#pragma once

// The banner that tells the trader, above a market screen, that prices are
// not live: reconnecting (with the time since the link was lost, and a
// retry button with a pulsing glow after 30 s), or connected with delayed
// prices. It shows nothing otherwise, and nothing below a window banner
// scope, whose own banner row already shows it.

#include <QMargins>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/connection/price_delay.h"
#include "qk_ui/components/qk_text_view.h"
#include "core/connection/session_state.h"
#include "core/observable.h"

class QGraphicsOpacityEffect;

namespace qk {

class AppLocalizations;
class Clock;
class ClockAnimation;
class QkBanner;
class QkButton;
class Timer;

struct ConnectionBannerParams {
  Observable<SessionStatePtr>* state = nullptr;
  Observable<bool>* pricesDelayed = nullptr;
  Observable<PriceDelayPolicy>* delayPolicy = nullptr;
  std::function<void()> onRetry;
  // The local time of the last price shown ("HH:mm:ss"); none when unknown.
  std::optional<QString> frozenAsOf;
  QMargins padding;
  // Null: the system clock.
  Clock* clock = nullptr;
  // One row with the action at the right (the shell's window banner row).
  bool compact = false;
};

// Holds every retry glow at its peak colour for screenshots; a change
// repaints all glows without changing their level.
Observable<bool>& debugHoldRetryGlowAtPeak();

// The pulsing ring around the retry button: three 1.2 s pulses, again
// every 10 s; none under reduced motion or while the button has focus.
class RetryGlow : public QWidget {
  Q_OBJECT
 public:
  using Builder = std::function<QkButton*(QWidget* parent)>;
  static constexpr int kRing = 4;
  static constexpr std::chrono::milliseconds kRun{3600};
  static constexpr std::chrono::milliseconds kRestartEvery{10000};

  RetryGlow(Clock& clock, const Builder& build, QWidget* parent = nullptr);
  ~RetryGlow() override;

  // The glow level, 0 to 1.
  double level() const;
  // The level for an animation value v in 0 … 1.
  static double levelAt(double v);
  QkButton* button() const { return _button; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _restart();
  ClockAnimation& _animation();

  Clock& _clock;
  QkButton* _button = nullptr;
  ClockAnimation* _controller = nullptr;
  std::unique_ptr<Timer> _restartTimer;
  std::optional<bool> _reduceMotion;
  bool _surrounded = false;
};

class ConnectionBanner : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kSwitch{200};
  static constexpr int64_t kRetryAfterSeconds = 30;

  explicit ConnectionBanner(ConnectionBannerParams params, QWidget* parent = nullptr);
  ~ConnectionBanner() override;

  // New parameters; listeners move to the observables that differ.
  void setParams(ConnectionBannerParams params);

  // "connection-banner", "prices-delayed-banner" or "no-banner".
  QString shownId() const { return _current ? _current->id : QString(); }
  bool isSwitching() const;
  bool hasSecondTimer() const;
  int64_t elapsedSeconds() const;
  static QString elapsedText(const AppLocalizations& l10n, int64_t seconds);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  struct Slot {
    QString id;
    QWidget* box = nullptr;      // clips the content while it grows or shrinks
    QWidget* content = nullptr;  // carries the id as its object name
    QkBanner* banner = nullptr;  // rebuilt only when its mark or actions change
    QString shape;
    QPointer<RetryGlow> glow;
    QGraphicsOpacityEffect* fade = nullptr;
  };

  Clock& _clockRef() const;
  void _listen();
  void _followLocale();
  void _unlisten();
  void _onChange();
  void _syncTicker();
  void _rebuild();
  QString _chooseId() const;
  std::unique_ptr<Slot> _makeSlot(const QString& id);
  void _fill(Slot& slot);
  void _fillReconnecting(Slot& slot, const AppLocalizations& l10n);
  void _fillDelayed(Slot& slot, const AppLocalizations& l10n);
  // `spoken`: what assistive technology reads instead of the texts (the
  // banner is a live region: the running count is left out of it).
  void _show(Slot& slot, const QString& title, const QString& body, char32_t icon, bool busy,
             bool inlineActions, std::optional<QString> spoken = std::nullopt);
  void _show(Slot& slot, const QkRichText& title, const QkRichText& body, char32_t icon, bool busy,
             bool inlineActions, std::optional<QString> spoken = std::nullopt);
  double _switchT() const;
  int _naturalHeight(const Slot& slot, int width) const;
  void _layoutSlots();
  void _finishSwitch();

  ConnectionBannerParams _p;
  std::vector<QMetaObject::Connection> _listeners;
  QMetaObject::Connection _localeListener;
  bool _covered = false;
  std::unique_ptr<Timer> _secondTimer;
  std::optional<int64_t> _seenSinceUs;
  std::unique_ptr<Slot> _current;
  std::unique_ptr<Slot> _leaving;
  ClockAnimation* _switch = nullptr;
};

}  // namespace qk
