#pragma once

// The banner that says trading is turned off on the account. It grows and
// fades in over 200 ms (at once with reduced motion), shrinks and fades out
// when trading is enabled again, and tells its owner once it has finished
// hiding. "More" expands the short sentence into the long one.

#include <QWidget>
#include <functional>

#include "qk_ui/components/qk_lifetime.h"

class QGraphicsOpacityEffect;

namespace qk {

class Clock;
class FrameClock;
class QkTextView;

class TradingMoreButton : public QWidget {
  Q_OBJECT
 public:
  TradingMoreButton(bool expanded, QString label, std::function<void()> onTap, QWidget* parent = nullptr);
  void set(bool expanded, const QString& label);
  QString label() const { return _label; }
  bool expanded() const { return _expanded; }
  void press() { if (_onTap) _onTap(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  bool _expanded;
  QString _label;
  std::function<void()> _onTap;
  bool _hover = false;
  bool _focus = false;
};

class TradingDisabledBanner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDurationMs = 200;

  TradingDisabledBanner(bool shown, std::function<void()> onGone, bool desktop, Clock* clock = nullptr,
                        FrameClock* frames = nullptr, QWidget* parent = nullptr);
  ~TradingDisabledBanner() override;

  void setShown(bool shown);
  bool shown() const { return _shown; }
  bool expanded() const { return _expanded; }
  // 0 hidden .. 1 shown, before the ease-out curve.
  double progress() const { return _value; }
  bool instant() const { return _durationMs == 0; }
  TradingMoreButton* moreButton() const { return _more; }
  QString sentence() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _drive();
  void _onFrame();
  void _apply();
  void _onStatus();
  void _rebuildTexts();
  int _naturalHeight() const;

  bool _shown;
  std::function<void()> _onGone;
  bool _desktop;
  Clock& _clock;
  FrameClock& _frames;
  bool _expanded = false;
  double _value = 0;
  double _from = 0;
  double _target = 0;
  int64_t _startUs = 0;
  int _durationMs = kDurationMs;
  bool _running = false;
  QWidget* _inner = nullptr;
  QkTextView* _text = nullptr;
  TradingMoreButton* _more = nullptr;
  QGraphicsOpacityEffect* _fade = nullptr;
  QMetaObject::Connection _motionListener;
  QkLifetime _life;
};

}  // namespace qk
