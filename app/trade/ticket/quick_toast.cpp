/*
 * Lays out an icon, one rich text and, if there is a dismiss callback, a close button in a row,
 * and paints the rounded background behind them. The constructor installs the row layout before
 * build(), which fetches it back through layout(). Title and detail go through appendRuns(), and a
 * change of wording rebuilds the spans from _spec.
 */
#include "trade/ticket/quick_toast.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

// `text` cut into runs, each of `numbers` (first match onward) in `num`.
void appendRuns(QkRichText& out, const QString& text, const QStringList& numbers, const QkTextStyle& num,
                std::optional<QkColorRole> role) {
  qsizetype at = 0;
  while (at < text.size()) {
    qsizetype best = -1;
    QString hit;
    for (const QString& n : numbers) {
      // An empty entry would match at `at` with length 0, so `at` would not advance and the loop
      // would never end.
      if (n.isEmpty()) continue;
      const qsizetype i = text.indexOf(n, at);
      // The earliest match wins, and on a tie the entry listed first. "Sold 0.10 at 1.10" with
      // {"1.10", "0.10"} gives "Sold ", "0.10", " at ", "1.10", whatever the list order.
      if (i >= 0 && (best < 0 || i < best)) {
        best = i;
        hit = n;
      }
    }
    if (best < 0) {
      out << QkSpan{text.mid(at), {}, role, {}};
      break;
    }
    if (best > at) out << QkSpan{text.mid(at, best - at), {}, role, {}};
    out << QkSpan{hit, num, role, {}};
    at = best + hit.size();
  }
}

class Badge : public QWidget {
 public:
  Badge(char32_t icon, bool success, QWidget* parent) : QWidget(parent), _icon(icon), _success(success) {
    setFixedSize(22, 22);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = t.color(_success ? QkColorRole::buy : QkColorRole::surfaceRaised);
    // Only the disc is faded; the icon below fetches the colour again at full strength.
    if (_success) fill.setAlphaF(0.18);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    qkDrawIcon(p, QRectF(rect()), _icon, 13, t.color(_success ? QkColorRole::buy : QkColorRole::textSecondary));
  }

 private:
  char32_t _icon;
  bool _success;
};

}  // namespace

QuickToast::QuickToast(QuickToastSpec spec, QWidget* parent) : QWidget(parent), _spec(std::move(spec)) {
  setObjectName(_spec.key);
  setAttribute(Qt::WA_StyledBackground, false);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  build();
  qkFollowTexts(this, [this] { update(); });
}

void QuickToast::build() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  // A toast without a dismiss callback gets the success colours, one with a close button the
  // neutral ones.
  _badge = new Badge(_spec.icon, !_spec.onDismiss, this);
  row->addWidget(_badge, 0, Qt::AlignTop);
  const double size = _spec.phone ? 14 : 13;
  _text = new QkTextView(this);
  QkTextStyle base = QkText::ui(size, {.height = 1.35});
  _text->setBaseStyle(base);
  applySpans();
  row->addWidget(_text, 1);
  if (_spec.onDismiss) {
    _dismiss = new QkIconButton(QkGlyph::close, _spec.dismissLabel, this);
    QObject::connect(_dismiss, &QkPressable::tapped, this, [this] {
      if (_spec.onDismiss) _spec.onDismiss();
    });
    row->addWidget(_dismiss, 0, Qt::AlignTop);
  }
  setAccessibleName(plainText());
  setAccessibleDescription(QStringLiteral("live"));
}

void QuickToast::applySpans() {
  // Must match the size in build(), or numbers and words would differ in height.
  const double size = _spec.phone ? 14 : 13;
  QkRichText spans;
  const QkTextStyle num = QkText::num(size, {.height = 1.35});
  appendRuns(spans, _spec.title, _spec.titleNumbers, num, std::nullopt);
  if (_spec.detail) {
    spans << QkSpan{QStringLiteral(" "), {}, {}, {}};
    appendRuns(spans, *_spec.detail, _spec.detailNumbers, num, QkColorRole::textSecondary);
  }
  _text->setSpans(spans);
}

// The detail and both number lists stay as they were, so a number in the new title is styled only
// if titleNumbers already contains it.
void QuickToast::setTexts(const QString& title, const QString& dismissLabel) {
  _spec.title = title;
  _spec.dismissLabel = dismissLabel;
  applySpans();
  if (_dismiss) _dismiss->setSemanticLabel(dismissLabel);
  setAccessibleName(plainText());
}

QString QuickToast::plainText() const { return _text ? _text->plainText() : QString(); }

void QuickToast::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The 1-pixel pen is centred on the path, so the half-pixel inset keeps the whole border inside
  // the widget.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, t.color(QkColorRole::overlay));
  p.setPen(QPen(t.color(QkColorRole::divider), 1));
  p.drawPath(path);
}

}  // namespace qk
