/*
 * Lays out and paints a one-line toast card: a first sentence, the rest of its line in a second
 * style, and optionally an action widget and a shrinking bar. The constructor splits the text and,
 * when a countdown is wanted, starts a slide whose ticks run the same placement step as a resize.
 * That step positions the action, and painting then reads the action's geometry to find where the
 * text must end. Size hint, placement and painting share one set of paddings.
 */
#include "shell/layout_toast.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/widgets/panel_slide.h"
#include "qk_ui/components/qk_toast_host.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {


QkTextStyle firstStyle() { return QkText::ui(13, {.weight = 600}); }
QkTextStyle restStyle() { return QkText::ui(12.5); }

class CountdownBar : public QWidget {
 public:
  explicit CountdownBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("layout-toast-bar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::accentText));
  }
};

}  // namespace

// The toast is centred in a window of width w, and 2 * e - w is the width at which its right side
// lands on e. For w = 1000 and e = 700 that gives 400 wide with 300 on both sides, ending at 700.
// Outside 280 to 520 the clamp wins and the toast no longer ends at e.
LayoutToastGeometry layoutToastGeometry(double w, double e) {
  LayoutToastGeometry g;
  g.width = std::clamp(2 * e - w, 280.0, 520.0);
  g.left = std::max(16.0, w / 2 - g.width / 2);
  g.right = std::max(16.0, w - w / 2 - g.width / 2);
  return g;
}

std::optional<std::pair<QString, QString>> splitLayoutToastText(const QString& text) {
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\n') return std::nullopt;
    if (c == u'.' || c == u'\u3002') {
      QString rest = text.mid(i + 1);
      const int lineEnd = rest.indexOf(u'\n');
      if (lineEnd >= 0) rest = rest.left(lineEnd);
      int start = 0;
      while (start < rest.size() && rest[start].isSpace()) ++start;
      // The stop stays with the first part and leading spaces leave the second: "Saved. Undo it"
      // gives "Saved." and "Undo it". The second part is empty when nothing follows the stop.
      return std::pair{text.left(i + 1), rest.mid(start)};
    }
  }
  return std::nullopt;
}

LayoutToast::LayoutToast(const QString& text, QWidget* action, bool countdown, std::chrono::milliseconds entrance,
                         Clock& clock, const QString& separator, QWidget* parent)
    : QWidget(parent), _text(text), _separator(separator), _action(action) {
  setObjectName(QStringLiteral("layout-toast"));
  if (auto split = splitLayoutToastText(text)) {
    _first = split->first;
    _rest = split->second;
  } else {
    _first = text.section(u'\n', 0, 0);
  }
  setAccessibleName(_rest.isEmpty() ? _first : _first + _separator + _rest);
  if (_action) _action->setParent(this);
  if (countdown) {
    _bar = new CountdownBar(this);
    _countdown = new PanelSlide(clock, 1, this);
    connect(_countdown, &PanelSlide::ticked, this, [this] { _place(); });
    // The value falls evenly from 1 to 0, and _place takes it as the share of the width still
    // covered: 400 px at 0.25 leaves a 100 px bar.
    _countdown->moveTo(0, QkToastHost::kDisplayTime + entrance, QEasingCurve::Linear);
  }
}

QMargins LayoutToast::_padding() const { return QMargins(16, _action ? 10 : 12, 12, 10); }

QSize LayoutToast::sizeHint() const {
  const QMargins pad = _padding();
  int h = int(std::ceil(firstStyle().lineHeight()));
  if (_action) h = std::max(h, _action->sizeHint().height());
  return {520, h + pad.top() + pad.bottom()};
}

void LayoutToast::resizeEvent(QResizeEvent*) { _place(); }

void LayoutToast::_place() {
  const QMargins pad = _padding();
  if (_action) {
    const QSize s = _action->sizeHint();
    _action->setGeometry(width() - pad.right() - s.width(), (height() - s.height()) / 2, s.width(), s.height());
  }
  if (_bar) {
    const int w = int(std::lround(width() * _countdown->value()));
    _bar->setGeometry(0, height() - 2, w, 2);
    _bar->raise();
  }
  // The chip and the text's right limit are painted from the action's geometry, so moving it needs
  // a repaint.
  update();
}

void LayoutToast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QkStyleContext::color(this, QkColorRole::borderStrong), 1));
  p.setBrush(QkStyleContext::color(this, QkColorRole::overlay));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  const QMargins pad = _padding();
  double right = width() - pad.right();
  if (_action) {
    // The action sits on a raised-colour chip.
    p.setPen(Qt::NoPen);
    p.setBrush(QkStyleContext::color(this, QkColorRole::surfaceRaised));
    p.drawRoundedRect(QRectF(_action->geometry()), 8, 8);
    right = _action->geometry().left() - 14;
  }
  const double textWidth = std::max(0.0, right - pad.left());
  const QkTextStyle first = firstStyle();
  const QkTextStyle rest = restStyle();
  const double mid = height() / 2.0;
  QFontMetricsF fm1(first.font);
  const QString shownFirst = fm1.elidedText(_first, Qt::ElideRight, textWidth);
  first.draw(p, pad.left(), mid - first.lineHeight() / 2, shownFirst, QkStyleContext::color(this, QkColorRole::textPrimary));
  // The second part is drawn just after a first part shown in full; once that one is elided, no
  // room is left.
  if (!_rest.isEmpty() && shownFirst == _first) {
    const double used = first.width(_first);
    QFontMetricsF fm2(rest.font);
    const QString shownRest = fm2.elidedText(_separator + _rest, Qt::ElideRight, std::max(0.0, textWidth - used));
    rest.draw(p, pad.left() + used, mid - rest.lineHeight() / 2, shownRest, QkStyleContext::color(this, QkColorRole::textSecondary));
  }
}

}  // namespace qk
