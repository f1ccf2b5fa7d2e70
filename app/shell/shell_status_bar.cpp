/*
 * Paints the status bar as a single row: connection icon and label, server time, ping, and
 * shortcut hints at the right. The clock and ping values are read while painting, so their
 * listeners mainly ask for a repaint. A one-second timer does the same for the running time, but
 * exists only while the clock has an offset. Whenever the clock is replaced, both _listen() and
 * _syncTimer() have to run again.
 */
#include "shell/shell_status_bar.h"
#include "l10n/texts_at.h"

#include <QPainter>
#include <cmath>

#include "core/connection/server_clock.h"
#include "l10n/app_localizations.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/journal_view.h"
#include "shell/shell_texts.h"

namespace qk {

namespace {
constexpr char32_t kIconConnected = 0xF596;     // wifi
constexpr char32_t kIconNotConnected = 0xF597;  // wifi-off
}  // namespace

// Everything that is neither connected nor on its way there shares one label. The switch has no
// default, so the empty result is left for a kind outside the listed ones.
std::optional<ShellConnection> ShellConnection::of(const SessionState& state, const AppLocalizations& l) {
  using K = SessionState::Kind;
  switch (state.kind()) {
    case K::connected: return ShellConnection{true, l.shellConnected()};
    case K::connecting: return ShellConnection{false, l.shellConnecting()};
    case K::reconnecting: return ShellConnection{false, l.shellReconnecting()};
    case K::authFailed:
    case K::mfaRequired:
    case K::loginRateLimited:
    case K::updateRequired:
    case K::unknownBrand:
    case K::cannotVerify: return ShellConnection{false, l.shellNotConnected()};
  }
  return std::nullopt;
}

char32_t shellConnectionIcon(bool connected) { return connected ? kIconConnected : kIconNotConnected; }

QList<ShellShortcutHint> shellShortcutHints(const AppLocalizations& l) {
  return {{QStringLiteral("F9"), l.shellMenuNewOrder()},
          {QStringLiteral("Cmd+T"), l.shellHintToolbox()},
          {QStringLiteral("Cmd+F"), l.shellMenuFind()},
          {QStringLiteral("Del"), l.shellHintClose()}};
}

// Rounds to the nearest millisecond with halves going up: 1499 microseconds give 1, 1500 give 2
// and 499 give 0.
long long pingMilliseconds(std::chrono::microseconds ping) {
  return std::llround(double(ping.count()) / 1000.0);
}

// The clock and the ping are kept by address and the timer source by reference, not copied. The
// first two must stay alive until update() replaces them, the last for as long as the bar lives.
ShellStatusBar::ShellStatusBar(ShellConnection connection, QList<ShellShortcutHint> hints, ServerClock& clock,
                               Observable<PingMeter::Ping>& ping, Clock& timers, QWidget* parent)
    : QWidget(parent), _connection(std::move(connection)), _hints(std::move(hints)), _clock(&clock), _ping(&ping),
      _timers(timers) {
  setObjectName(QStringLiteral("shell-status-bar"));
  setFixedHeight(24);
  _listen();
  _syncTimer();
}

ShellStatusBar::~ShellStatusBar() {
  disconnect(_offsetListener);
  disconnect(_pingListener);
}

void ShellStatusBar::update(ShellConnection connection, QList<ShellShortcutHint> hints, ServerClock& clock,
                            Observable<PingMeter::Ping>& ping) {
  _connection = std::move(connection);
  _hints = std::move(hints);
  // Compared before the pointer is overwritten, as the answer is needed twice below.
  const bool otherClock = &clock != _clock;
  _clock = &clock;
  if (otherClock || _ping != &ping) {
    _ping = &ping;
    _listen();
  }
  // The new clock may differ from the old in having an offset, so the timer may have to start or
  // stop.
  if (otherClock) _syncTimer();
  // Qualified because the class's own update() hides the repaint request of QWidget.
  QWidget::update();
}

// Drops the old connections before making new ones, so a replaced source no longer triggers
// repaints and a kept one is not connected twice.
void ShellStatusBar::_listen() {
  disconnect(_offsetListener);
  disconnect(_pingListener);
  _offsetListener = connect(&_clock->offset(), &ObservableBase::changed, this, [this] {
    _syncTimer();
    QWidget::update();
  });
  if (_ping) _pingListener = connect(_ping, &ObservableBase::changed, this, [this] { QWidget::update(); });
}

void ShellStatusBar::_syncTimer() {
  if (_clock->offset().value().has_value()) {
    // A running timer is kept, so a mere correction of the offset does not restart its current
    // second.
    if (_timer) return;
    _timer = _timers.createTimer(this);
    _timer->setSingleShot(false);
    connect(_timer.get(), &Timer::timeout, this, [this] { QWidget::update(); });
    _timer->start(std::chrono::seconds(1));
  } else {
    _timer.reset();
  }
}

// Empty while the clock cannot tell the time, and the painter then leaves out the whole group with
// its label.
QString ShellStatusBar::serverTimeText() const {
  const auto now = _clock->now();
  return now ? journalClock(*now) : QString();
}

// Empty means not measured. A measured ping that rounds to zero gives "0" and is still painted.
QString ShellStatusBar::pingText() const {
  if (!_ping || !_ping->value()) return {};
  return QString::number(pingMilliseconds(*_ping->value()));
}

QString ShellStatusBar::hintsText() const {
  QStringList parts;
  for (const ShellShortcutHint& h : _hints) parts << h.keys + QStringLiteral(" ") + h.label;
  return parts.join(QStringLiteral(" · "));
}

void ShellStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::surface));
  p.fillRect(QRect(0, 0, width(), 1), QkStyleContext::color(this, QkColorRole::divider));
  const AppLocalizations& l = textsAt(this);
  const QColor secondary = QkStyleContext::color(this, QkColorRole::textSecondary);
  const QColor text = QkStyleContext::color(this, QkColorRole::textPrimary);
  const QFont ui = QkText::current(QkText::ui(11.5)).font;
  const QFont num = QkText::current(QkText::num(11.5)).font;
  const int h = height();
  int x = 12;
  qkDrawIcon(p, QRectF(x, (h - 13) / 2.0, 13, 13), shellConnectionIcon(_connection.connected), 13, secondary);
  // The icon takes 13 pixels from x = 12 and is followed by a gap of 6, so the label starts at 31.
  x += 13 + 6;
  // Draws one run and moves x on by its measured width, so the runs must be called from left to
  // right. The rectangle gets one spare pixel that x does not count.
  auto run = [&](const QString& s, const QFont& f, const QColor& c) {
    p.setFont(f);
    p.setPen(c);
    const int w = QFontMetrics(f).horizontalAdvance(s);
    p.drawText(QRect(x, 0, w + 1, h), Qt::AlignVCenter | Qt::AlignLeft, s);
    x += w;
  };
  run(_connection.label, ui, secondary);
  const QString time = serverTimeText();
  if (!time.isEmpty()) {
    // The gap is added only with its group, so a missing time or ping leaves no hole in the row.
    x += 18;
    run(l.shellServerTime() + QStringLiteral(" "), ui, secondary);
    run(time, num, text);
    run(QStringLiteral(" UTC"), ui, secondary);
  }
  const QString ping = pingText();
  if (!ping.isEmpty()) {
    x += 18;
    run(l.shellPing() + QStringLiteral(" "), ui, secondary);
    run(ping + l.shellPingUnit(), num, text);
  }
  // The hints take what is left and give way first.
  const int left = x + 18;
  // With a bar 1000 wide and the runs ending at x = 400, the hints start at 418 and have 570
  // pixels up to the right margin of 12. Longer text is elided, and with no room left nothing is
  // drawn.
  const int room = width() - 12 - left;
  if (room > 0) {
    p.setFont(ui);
    p.setPen(secondary);
    p.drawText(QRect(left, 0, room, h), Qt::AlignVCenter | Qt::AlignRight,
               QFontMetrics(ui).elidedText(hintsText(), Qt::ElideRight, room));
  }
}

}  // namespace qk
