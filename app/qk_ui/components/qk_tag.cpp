/*
 * Measures and paints a small rounded label from one stored spec. The colour methods turn the
 * spec's tone into theme colours anew on each call, and nothing is cached. sizeHint and paintEvent
 * walk the same sequence of padding, icon, gap and text, so a change to one needs the same change
 * in the other. The spec's text is the accessible name even while a span is drawn in its place.
 */
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/kit_styles.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {
constexpr double kPadH = 7;
constexpr double kIconGap = 4;
QColor withAlpha(QRgb c, double a) {
  QColor q = QColor::fromRgba(c);
  q.setAlphaF(q.alphaF() * a);
  return q;
}
}  // namespace

QString qkToString(QkTagTone tone) {
  switch (tone) {
    case QkTagTone::neutral: return QStringLiteral("QkTagTone.neutral");
    case QkTagTone::accent: return QStringLiteral("QkTagTone.accent");
    case QkTagTone::warning: return QStringLiteral("QkTagTone.warning");
  }
  return {};
}

QkTag::QkTag(const QkTagSpec& spec, QWidget* parent) : QWidget(parent), _spec(spec) {
  QkFonts::ensureRegistered();
  setObjectName(QStringLiteral("qk-tag"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(spec.text);
}

void QkTag::setSpec(const QkTagSpec& spec) {
  _spec = spec;
  setAccessibleName(spec.text);
  // The Fixed policy pins the tag to its sizeHint, so the layout has to ask again; update alone
  // would paint the new words in the old size.
  updateGeometry();
  update();
}

QkTextStyle QkTag::style() const {
  return kit::ui(_spec.textSize, 600, std::nullopt, 0.01);
}

QString QkTag::shownText() const { return _spec.span ? qkPlainText(*_spec.span) : _spec.text; }

QRgb QkTag::contentColor() const {
  const QkColorTokens& t = QkStyleContext::qk(this);
  switch (_spec.tone) {
    case QkTagTone::warning: return t.warning;
    case QkTagTone::accent: return t.accentText;
    case QkTagTone::neutral: return _spec.strong ? t.textPrimary : t.textSecondary;
  }
  return t.textSecondary;
}

QRgb QkTag::fillColor() const {
  const QkColorTokens& t = QkStyleContext::qk(this);
  switch (_spec.tone) {
    case QkTagTone::warning: return t.tint(t.warning);
    case QkTagTone::accent: return qkMix(t.surfaceRaised, t.accentText, 0.10);
    case QkTagTone::neutral: return t.surfaceRaised;
  }
  return t.surfaceRaised;
}

QRgb QkTag::borderColor() const {
  const QkColorTokens& t = QkStyleContext::qk(this);
  switch (_spec.tone) {
    case QkTagTone::warning: return withAlpha(t.warning, 0.35).rgba();
    case QkTagTone::accent: return withAlpha(t.accentText, 0.30).rgba();
    case QkTagTone::neutral: return t.divider;
  }
  return t.divider;
}

QSize QkTag::sizeHint() const {
  const QkTextStyle s = style();
  double textW = 0;
  if (_spec.span) {
    for (const QkSpan& run : *_spec.span) textW += run.style.value_or(s).width(run.text);
  } else {
    textW = s.width(_spec.text);
  }
  // With textSize 12 and an icon, text 30.2 wide gives 14 + 30.2 + 16 = 60.2, which is rounded up
  // to 61 so that the last glyph is not cut.
  double w = 2 * kPadH + textW;
  if (_spec.icon) w += _spec.textSize + kIconGap;
  const double h = std::max(_spec.height, s.lineHeight());
  return {int(std::ceil(w)), int(std::ceil(h))};
}

void QkTag::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 1 px border is centred on its path, so the half-pixel inset keeps its outer half inside
  // the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QColor::fromRgba(borderColor()), 1));
  p.setBrush(QColor::fromRgba(fillColor()));
  p.drawRoundedRect(box, 4.5, 4.5);
  const QColor c = QColor::fromRgba(contentColor());
  double x = kPadH;
  if (_spec.icon) {
    qkDrawIcon(p, QRectF(x, (height() - _spec.textSize) / 2.0, _spec.textSize, _spec.textSize),
               *_spec.icon, _spec.textSize, c);
    x += _spec.textSize + kIconGap;
  }
  const QkTextStyle s = style();
  const double top = (height() - s.lineHeight()) / 2.0;
  if (!_spec.span) {
    s.draw(p, x, top, _spec.text, c);
    return;
  }
  // Span runs keep their own styles; the rest take the tag's style.
  for (const QkSpan& run : *_spec.span) {
    const QkTextStyle rs = run.style.value_or(s);
    QColor rc = c;
    if (run.color) rc = QColor::fromRgba(*run.color);
    else if (run.role) rc = QkStyleContext::qk(this).color(*run.role);
    QFontMetricsF fm(rs.font);
    // Runs share the baseline of the tag's own style, so runs of different sizes stand on one
    // line, while x moves on by the width in the run's own font.
    const double base = s.baseline(top);
    p.setFont(rs.font);
    p.setPen(rc);
    p.drawText(QPointF(x, base), run.text);
    x += fm.horizontalAdvance(run.text);
  }
}

}  // namespace qk
