#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <memory>

#include "qk_ui/components/qk_pressable.h"

class QScrollBar;

namespace qk {

class Clock;
class Timer;
class QkFocusRing;
class QkHelpTipPopover;

// The kit's small help button: a circled "i" that opens a popover with a
// short help text on hover (after 250 ms), focus, click or Enter. Only one
// help tip is open in the whole application at a time.
class QkHelpTip : public QkPressable {
  Q_OBJECT
 public:
  QkHelpTip(const QString& label, const QString& message, bool largeTarget = false,
            QWidget* parent = nullptr, Clock* clock = nullptr);
  ~QkHelpTip() override;

  static constexpr int kEnterDelayMs = 250;
  static constexpr int kExitDelayMs = 150;

  QString label() const { return _label; }
  QString message() const { return _message; }
  bool largeTarget() const { return _largeTarget; }
  void setLabel(const QString& label);
  // The words shown the next time the tip opens.
  void setMessage(const QString& message) { _message = message; }

  bool isShown() const { return _shown; }
  bool isPinned() const { return _pinned; }
  bool focusRingShown() const { return _focusRing; }
  // The popover widget while shown, else none.
  QWidget* popover() const;
  // The one open tip of the application, or none.
  static QkHelpTip* openTip();

  // Placement of a popover of `size` in an overlay area, for a button whose
  // box is centred at `target` with half height `halfHeight`.
  static QPointF placePopover(const QSizeF& area, const QPointF& target, double halfHeight,
                              const QSizeF& size);
  // Largest popover size allowed in an overlay area.
  static QSizeF popoverLimits(const QSizeF& area);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void onTap() override;
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void hideEvent(QHideEvent*) override;
  bool event(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class QkHelpTipPopover;
  enum class Part { button, popover };
  enum class From { pointer, keyboard };

  void _enter(Part part);
  void _exit(Part part);
  void _activate(From from);
  void _dismiss();
  void _onFocusChange(bool focused);
  void _onTapOutside();
  bool _onEscape(QKeyEvent* e);
  void _syncKeys(bool forceOff = false);
  void _setShown(bool shown);
  void _closeForOther();
  void _giveFocusBack();
  void _watchScrolling();
  void _onScrolled();
  static bool _isActivateKey(int key);
  void _buildPopover();
  void placeNow();
  void syncRing();
  bool active() const { return _shown || _focusRing || _hoverButton; }
  double squareSide() const { return _largeTarget ? 40 : 24; }
  bool insideGroup(QObject* o) const;

  QString _label;
  QString _message;
  bool _largeTarget;
  Clock* _clock;
  std::unique_ptr<Timer> _enterTimer;
  std::unique_ptr<Timer> _exitTimer;
  QPointer<QkHelpTipPopover> _popover;
  QPointer<QkFocusRing> _ring;
  QPointer<QWidget> _restoreFocus;
  QPointer<QWidget> _overlayHost;
  QList<QPointer<QScrollBar>> _watched;
  QHash<QScrollBar*, int> _scrollOrigins;
  bool _hoverButton = false;
  bool _hoverPopover = false;
  bool _escapeHeld = false;
  bool _escapeHandlerOn = false;
  bool _pinned = false;
  bool _dismissed = false;
  bool _shown = false;
  bool _focusRing = false;
  bool _focusedByPress = false;
  bool _activating = false;
  QPointer<QWidget> _pressFocusFrom;
};

}  // namespace qk
