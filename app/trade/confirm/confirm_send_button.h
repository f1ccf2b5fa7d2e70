/*
 * Paints a send button from state that is pushed in, and decides nothing itself. The owner calls
 * set() with the label, tone and flags; set() stores them, mirrors them to accessibility and the
 * cursor, and asks for a repaint. paintEvent then draws the background, label, key cap and focus
 * ring from those fields, while a child spinner, made on the first busy state, sits where the
 * paint code leaves room for it. No mouse or key press is handled here, so whoever owns the button
 * must watch for presses and send.
 */
#pragma once

// The face of the confirmation window's send button: label, tone, the
// pressed and busy looks, the "Enter" key cap and the focus ring.

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/confirm/confirm_window.h"

namespace qk {


// Picks the solid colours for a buy or a sell; neutral takes an overlay fill, normal text and a
// border instead.
enum class ConfirmSendTone { buy, sell, neutral };

class ConfirmSendButton : public QWidget {
 public:
  ConfirmSendButton(const ConfirmMetrics& m, bool phone, QWidget* parent = nullptr) : QWidget(parent), _m(m), _phone(phone) {
    setObjectName(QStringLiteral("confirm-send"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(int(m.sendHeight));
  }
  // Takes the whole state at once, so each call must pass every flag. `enabled` is kept in a field
  // of its own and does not touch QWidget's enabled state, so the widget can still take focus and
  // events while it looks disabled.
  void set(const QString& label, ConfirmSendTone tone, bool enabled, bool pressed, bool busy, const QString& hint) {
    _label = label;
    _tone = tone;
    _enabled = enabled;
    _pressed = pressed;
    _busy = busy;
    setAccessibleName(label);
    setAccessibleDescription(hint);
    setCursor(enabled && !busy ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The spinner is made on first need and then kept, hidden while not busy. It lets mouse events
    // through, so the pointer still meets the button below it.
    if (busy && !_spinner) {
      _spinner = new QkSpinner(_m.sendLabel + 1, this);
      _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_spinner) _spinner->setVisible(busy);
    placeSpinner();
    update();
  }
  QString label() const { return _label; }
  bool enabled() const { return _enabled; }
  bool busy() const { return _busy; }
  bool pressed() const { return _pressed; }
  QString hint() const { return accessibleDescription(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disabled colours are the default, and a busy button keeps them whatever its tone,
    // because the switch below is skipped.
    QRgb bg = t.surfaceRaised, fg = t.textDisabled;
    bool border = false;
    if (_enabled && !_busy) {
      switch (_tone) {
        case ConfirmSendTone::buy:
          bg = _pressed ? t.buySolidPress : t.buySolid;
          fg = t.onSolid;
          break;
        case ConfirmSendTone::sell:
          bg = _pressed ? t.sellSolidPress : t.sellSolid;
          fg = t.onSolid;
          break;
        case ConfirmSendTone::neutral:
          bg = _pressed ? t.surfaceRaised : t.overlay;
          fg = t.textPrimary;
          border = true;
          break;
      }
    }
    p.setPen(border ? QPen(QColor::fromRgba(t.borderStrong), 1) : Qt::NoPen);
    p.setBrush(QColor::fromRgba(bg));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _m.sendRadius, _m.sendRadius);
    const QkTextStyle label = QkText::ui(_m.sendLabel, {.weight = 600});
    const QkTextStyle cap = QkText::num(10.5, {.weight = 600});
    const bool showCap = !_phone && !_busy;
    const double capW = showCap ? cap.width(QStringLiteral("Enter")) + 10 : 0;
    const double spin = _busy ? _m.sendLabel + 1 + 6 : 0;
    const double total = spin + label.width(_label) + (showCap ? 8 + capW : 0);
    // Shrinks the whole row when it is wider than the button less 16. A row of 230 in a button 200
    // wide gives 184 / 230 = 0.8; a row that fits stays at 1, and the inner max avoids a division
    // by zero.
    const double scale = std::min(1.0, (width() - 16) / std::max(1.0, total));
    p.save();
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    // The origin is now the button's centre, so the row starts at -total / 2. While busy, the
    // label begins after the room kept for the spinner and its gap of 6.
    double x = -total / 2 + spin;
    label.draw(p, x, -label.lineHeight() / 2, _label, QColor::fromRgba(fg));
    x += label.width(_label) + 8;
    if (showCap) {
      QColor c = QColor::fromRgba(fg);
      c.setAlphaF(0.6);
      p.setPen(QPen(c, 1));
      p.setBrush(Qt::NoBrush);
      const QRectF box(x, -9, capW, 18);
      p.drawRoundedRect(box, 4, 4);
      cap.drawIn(p, box, QStringLiteral("Enter"), c);
    }
    p.restore();
    if (hasFocus() && _keyboardFocus) {
      p.setPen(QPen(QColor::fromRgba(t.accentText), 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), _m.sendRadius, _m.sendRadius);
    }
  }
  void resizeEvent(QResizeEvent*) override { placeSpinner(); }
  void focusInEvent(QFocusEvent* e) override {
    // The ring is drawn for any focus that did not come from a mouse click, including focus set
    // from code.
    _keyboardFocus = e->reason() != Qt::MouseFocusReason;
    update();
  }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  void placeSpinner() {
    if (!_spinner) return;
    const int s = int(_m.sendLabel + 1);
    // Must agree with paintEvent's width sum: the same font and weight, a spinner of sendLabel + 1
    // and a gap of 6. Changing one without the other moves the spinner off its place beside the
    // label.
    const double w = QkText::ui(_m.sendLabel, {.weight = 600}).width(_label);
    _spinner->setGeometry(int(width() / 2.0 - (w + s + 6) / 2), (height() - s) / 2, s, s);
  }
  // Held by reference, so the metrics must outlive the button.
  const ConfirmMetrics& _m;
  bool _phone;
  QString _label;
  ConfirmSendTone _tone = ConfirmSendTone::buy;
  bool _enabled = false, _pressed = false, _busy = false;
  QkSpinner* _spinner = nullptr;
  bool _keyboardFocus = false;
};

}  // namespace qk
