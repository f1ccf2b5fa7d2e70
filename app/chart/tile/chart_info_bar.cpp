/*
 * Lays out and draws the bar above a chart: a legend line on the left, then a tag and an optional
 * strip towards the right. ChartInfoBar follows a plan made beforehand, which helps fix its height
 * once, and sets its children's geometry by hand on every resize. The legend uses its own copy of
 * a plan to choose its pieces and reads the figures from the shared readout when it paints. Text
 * too wide for the space granted is cut with an ellipsis at paint time.
 */
#include "chart/tile/chart_info_bar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "chart/tile/plain_text.h"
#include "l10n/texts_at.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr double kTagPadX = 9, kTagPadY = 4;

QkTextStyle tagStyle() { return QkText::ui(11); }

// Elides `text` to `width` in `style`.
QString elided(const QkTextStyle& style, const QString& text, double width) {
  // Text that fits is returned whole; otherwise characters go from the end until the rest and the
  // dots fit together.
  if (style.width(text) <= width) return text;
  QFontMetricsF fm(style.font);
  const QString dots = QStringLiteral("…");
  QString cut = text;
  while (!cut.isEmpty() && style.width(cut + dots) > width) cut.chop(1);
  // When no character fits, the dots stand alone, and if even they are too wide the result is
  // empty.
  return cut.isEmpty() && style.width(dots) > width ? QString() : cut + dots;
}

}  // namespace

// ---- ChartBarTag ----

ChartBarTag::ChartBarTag(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
  setObjectName(QStringLiteral("chart-bar-tag"));
  setToolTip(plainToolTip(_text));
  setAttribute(Qt::WA_Hover);
  // The tag may be narrower than its hint but does not grow beyond it.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setMaximumWidth(int(std::floor(chartBarTagMaxWidthIn(1.0))));
}

QSize ChartBarTag::sizeHint() const {
  const QkTextStyle st = tagStyle();
  // Text 100 wide asks for 118 with its padding, unless the cap is lower.
  const double w = std::min(st.width(_text) + 2 * kTagPadX, chartBarTagMaxWidthIn(1.0));
  return {int(std::ceil(w)), int(std::ceil(st.lineHeight() + 2 * kTagPadY))};
}

// The minimum width is the padding alone, so a narrow bar can squeeze out all the words.
QSize ChartBarTag::minimumSizeHint() const { return {int(2 * kTagPadX), sizeHint().height()}; }

// Cut to the present width, not the hint: a tag 100 wide leaves 82 for the words.
QString ChartBarTag::shownText() const { return elided(tagStyle(), _text, width() - 2 * kTagPadX); }

void ChartBarTag::changeEvent(QEvent* e) {
  // New texts can measure differently, so the old size hint no longer holds.
  if (live_texts::isTextsChange(e)) updateGeometry();
  QWidget::changeEvent(e);
}

void ChartBarTag::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& qk = QkStyleContext::qk(this);
  const QRectF box = QRectF(rect());
  QPainterPath pill;
  pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
  p.fillPath(pill, QColor::fromRgba(qk.surfaceRaised));
  tagStyle().drawIn(p, box.adjusted(kTagPadX, 0, -kTagPadX, 0), shownText(),
                    QColor::fromRgba(qk.textSecondary), Qt::AlignLeft);
}

// ---- ChartBarLegend ----

ChartBarLegend::ChartBarLegend(const QString& description, ChartReadoutValue* readout,
                               const ChartBarPlan& plan, QWidget* parent)
    : QWidget(parent), _description(description), _readout(readout), _plan(plan) {
  setObjectName(QStringLiteral("chart-bar-legend"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Without a readout the legend shows only its description.
  if (readout) connect(readout, &ObservableBase::changed, this, [this] {
    if (shownBar() != _drawnBar) update();
  });
  // The letters before the figures are localized, and comparing bar values would not notice that
  // they changed.
  qkFollowTexts(this, [this] { update(); });
}

// Pieces are drawn end to end, so each carries its own trailing spaces. A letter O with the value
// 1.10 becomes "O " and "1.10  ", both in the number style, with only the value in the primary
// colour.
QList<ChartBarLegend::Piece> ChartBarLegend::pieces() const {
  QList<Piece> out;
  if (_plan.description && !_description.isEmpty()) out.append({_description + QStringLiteral("   "), false, false});
  const std::optional<ChartReadout> r = _readout ? _readout->value() : std::nullopt;
  // No readout, or one without a bar, leaves at most the description.
  if (!r || !r->bar) return out;
  const AppLocalizations& l = textsAt(this);
  auto figure = [&](const QString& letter, const QString& value) {
    out.append({letter + QLatin1Char(' '), true, false});
    out.append({value + QStringLiteral("  "), true, true});
  };
  if (_plan.openHighLow) {
    figure(l.chartBarOpen(), r->bar->o);
    figure(l.chartBarHigh(), r->bar->h);
    figure(l.chartBarLow(), r->bar->l);
  }
  // The close is outside the plan's choice: it appears whenever there is a bar.
  figure(l.chartBarClose(), r->bar->c);
  return out;
}

std::optional<ChartBarReadout> ChartBarLegend::shownBar() const {
  const std::optional<ChartReadout> r = _readout ? _readout->value() : std::nullopt;
  return r ? r->bar : std::nullopt;
}

QString ChartBarLegend::lineText() const {
  QString s;
  for (const Piece& p : pieces()) s += p.text;
  return s;
}

// In the info bar only the height matters; the width is whatever the tag and strip leave.
QSize ChartBarLegend::sizeHint() const { return {200, 20}; }

void ChartBarLegend::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& qk = QkStyleContext::qk(this);
  const QkTextStyle ui = QkText::ui(12.5);
  const QkTextStyle num = QkText::num(11.5);
  // Recorded at each paint, so the next readout is compared with what is really on screen.
  _drawnBar = shownBar();
  double x = 0;
  const double limit = width();
  for (const Piece& piece : pieces()) {
    const QkTextStyle& st = piece.number ? num : ui;
    const QColor color = QColor::fromRgba(piece.primary ? qk.textPrimary : qk.textSecondary);
    const double w = st.width(piece.text);
    const double top = (height() - st.lineHeight()) / 2.0;  // left-aligned, centred in the height
    // The first piece that overflows is cut into the remaining space and ends the line. At a width
    // of 200, pieces of 120 and 50 fit, and a third of 60 gets the last 30.
    if (x + w > limit) {
      st.draw(p, x, top, elided(st, piece.text, limit - x), color);
      break;
    }
    st.draw(p, x, top, piece.text, color);
    x += w;
  }
}

// ---- ChartInfoBar ----

ChartInfoBar::ChartInfoBar(const ChartBarPlan& plan, ChartBarLegend* legend, QWidget* tag, QWidget* strip,
                           QWidget* parent)
    : QWidget(parent), _plan(plan), _legend(legend), _tag(tag), _strip(strip) {
  setObjectName(QStringLiteral("chart-info-bar"));
  // Two rows need a strip as well as the plan's consent; place() uses the strip unchecked in that
  // mode.
  _twoRows = plan.twoRows && strip;
  for (QWidget* w : {static_cast<QWidget*>(legend), tag, strip})
    if (w) w->setParent(this);
  // Two rows are 30 for legend and tag, 39 for the strip and 1 for the divider.
  setFixedHeight(_twoRows ? 70 : 40);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  place();
}

double ChartInfoBar::tagLimit() const {
  // Takes off both side margins of 12 and the gap of 10 to the legend. A bar 200 wide allows 166
  // at most, and one 30 wide gives 0 instead of -4.
  return std::clamp(double(width()) - 24 - 10, 0.0, chartBarTagMaxWidthIn(1.0));
}

QSize ChartInfoBar::sizeHint() const { return {400, _twoRows ? 70 : 40}; }

void ChartInfoBar::resizeEvent(QResizeEvent*) { place(); }

// Works from the right edge inwards and leaves the rest to the legend. In one row 600 wide with a
// strip of 200 and a tag of 80, the strip spans 388 to 588, the tag 296 to 376 and the legend 12
// to 286.
void ChartInfoBar::place() {
  const double left = 12, right = width() - 12;
  auto centred = [](QWidget* w, double x, double top, double rowH, double wd) {
    // A widget taller than its row is held to the row's height; a lower one is centred.
    const double h = std::min<double>(w->sizeHint().expandedTo(w->minimumSize()).height(), rowH);
    // The legend's remainder can fall below zero in a narrow bar and is then held at zero.
    w->setGeometry(QRectF(x, top + (rowH - h) / 2, std::max(0.0, wd), h).toRect());
  };
  double tagW = 0;
  if (_tag) tagW = std::min<double>(_tag->sizeHint().width(), tagLimit());
  if (!_twoRows) {
    double end = right;
    if (_strip) {
      const double sw = std::min<double>(_strip->sizeHint().expandedTo(_strip->minimumSize()).width(),
                                         std::max(0.0, right - left));
      centred(_strip, end - sw, 0, 40, sw);
      end -= sw + 12;
    }
    if (_tag) {
      centred(_tag, end - tagW, 0, 40, tagW);
      end -= tagW + 10;
    }
    if (_legend) centred(_legend, left, 0, 40, end - left);
    return;
  }
  double end = right;
  if (_tag) {
    centred(_tag, end - tagW, 0, 30, tagW);
    end -= tagW + 10;
  }
  if (_legend) centred(_legend, left, 0, 30, end - left);
  // The strip at the second row's right end, scaled down (never up) to fit.
  const QSize hint = _strip->sizeHint().expandedTo(_strip->minimumSize()).expandedTo(QSize(0, 0));
  const double avail = std::max(0.0, right - left);
  // With 300 available, a strip of 400 by 50 is scaled by 0.75 to 300 by 37.5. The test for a
  // positive width keeps the division from meeting zero.
  const double scale = hint.width() > avail && hint.width() > 0 ? avail / hint.width() : 1.0;
  const double sw = hint.width() * scale;
  // The cap of 39 keeps the strip off the last pixel row, where the divider is painted.
  const double sh = std::min(39.0, hint.height() * scale);
  _strip->setGeometry(QRectF(right - sw, 30 + (39 - sh) / 2, sw, sh).toRect());
}

void ChartInfoBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& qk = QkStyleContext::qk(this);
  p.fillRect(rect(), QColor::fromRgba(qk.surface));
  // The divider takes the bottom pixel row inside the bar's fixed height.
  p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(qk.divider));
}

}  // namespace qk
