/*
 * Draws what a list area shows when it has no fresh rows: skeleton bars, an empty message, a
 * failed load with a retry button, and a header above kept data. The skeleton is painted by hand
 * from the widget's current size, while the other three lay out text, tag and button children.
 * Their update methods rewrite those children in place, so pointers from the getters stay valid
 * and the callbacks given at construction remain attached.
 */
#include "qk_ui/components/qk_empty_state.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {
constexpr char32_t kAlert = 0xF10B;
constexpr char32_t kRetry = 0xF480;
}  // namespace

// ---- skeleton rows -------------------------------------------------------------

QkSkeletonRows::QkSkeletonRows(int rows, const QString& semanticLabel, QWidget* parent)
    : QWidget(parent), _rows(std::max(1, rows)) {
  setObjectName(QStringLiteral("qk-skeleton-rows"));
  setAccessibleName(semanticLabel);
  // Maximum makes the height from sizeHint an upper limit. A layout may squeeze the widget down to
  // one row, and visibleRows then drops the rows that no longer fit.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

// Only whole rows count: with 5 rows, a height of 100 gives floor(3.125) = 3, 10 gives 0 raised to
// 1, and 400 gives 12 cut to 5. Raising `rows` to 1 first keeps the clamp's bounds in order.
int QkSkeletonRows::rowsFor(int rows, double h) {
  rows = std::max(1, rows);
  // This has to come before the cast below, because converting NaN or infinity to int is
  // undefined.
  if (std::isnan(h) || std::isinf(h)) return rows;
  return std::clamp(int(std::floor(h / kRowHeight)), 1, rows);
}

int QkSkeletonRows::visibleRows() const { return rowsFor(_rows, height()); }

std::array<double, 3> QkSkeletonRows::barWidths(double width) {
  // 242 is the sum of the bars at full size (74 + 84 + 84) and 20 covers the two gaps of 10, which
  // together make the 262 of sizeHint. A width of 141 gives k = 0.5 and bars of 37, 42 and 42; at
  // 20 or less the bars vanish.
  const double k = std::clamp((width - 20) / 242.0, 0.0, 1.0);
  return {74 * k, 84 * k, 84 * k};
}

QSize QkSkeletonRows::sizeHint() const { return {262, int(_rows * kRowHeight)}; }
QSize QkSkeletonRows::minimumSizeHint() const { return {0, int(kRowHeight)}; }

void QkSkeletonRows::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QkStyleContext::qk(this).color(QkColorRole::surfaceRaised));
  const auto w = barWidths(width());
  for (int i = 0; i < visibleRows(); ++i) {
    // Centres a bar of 12 in its row of 32, so the first bar starts at y = 10 and the second at
    // 42.
    const double y = i * kRowHeight + (kRowHeight - 12) / 2;
    p.drawRoundedRect(QRectF(0, y, w[0], 12), 6, 6);
    p.drawRoundedRect(QRectF(width() - w[2] - 10 - w[1], y, w[1], 12), 6, 6);
    p.drawRoundedRect(QRectF(width() - w[2], y, w[2], 12), 6, 6);
  }
}

// ---- empty state ---------------------------------------------------------------

QkEmptyState::QkEmptyState(const QString& title, const QString& line,
                           const std::optional<AppTipSpec>& tip, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("qk-empty-state"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* titleView = new QkTextView(title, kit::ui(14, 600), QkColorRole::textPrimary, this);
  titleView->setObjectName(QStringLiteral("qk-empty-title"));
  _title = titleView;
  titleView->setAlignment(Qt::AlignHCenter);
  if (tip) {
    auto* group = new QWidget(this);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    titleView->setParent(group);
    row->addWidget(titleView, 1);
    _tip = new AppTip(*tip, group);
    row->addWidget(_tip, 0, Qt::AlignVCenter);
    // Held to its hint width and centred, the group keeps the tip right beside the title instead
    // of at the far edge of the state.
    group->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    col->addWidget(group, 0, Qt::AlignHCenter);
  } else {
    col->addWidget(titleView);
  }
  // With an empty line neither the view nor its gap is made, and _line stays null, which setTexts
  // relies on.
  if (!line.isEmpty()) {
    col->addSpacing(4);
    auto* lineView = new QkTextView(line, QkText::ui(13), QkColorRole::textSecondary, this);
    lineView->setAlignment(Qt::AlignHCenter);
    _line = lineView;
    col->addWidget(lineView);
  }
}

// An empty `line` blanks an existing second line but keeps its view and gap. Without a `tip`
// argument the existing tip keeps its old words.
void QkEmptyState::setTexts(const QString& title, const QString& line, const std::optional<AppTipSpec>& tip) {
  _title->setText(title);
  if (_line) _line->setText(line);
  if (_tip && tip) _tip->setTexts(tip->label, tip->message);
}

// ---- load failed ---------------------------------------------------------------

QkLoadFailed::QkLoadFailed(const QString& title, const QString& message, const QString& retryLabel,
                           std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("qk-load-failed"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  _title = new QkTag({.text = title, .span = std::nullopt, .icon = kAlert, .tone = QkTagTone::neutral, .height = 24,
                      .textSize = 12, .strong = true},
                     this);
  col->addWidget(_title, 0, Qt::AlignLeft);
  col->addSpacing(10);
  _message = new QkTextView(message, QkText::ui(13), QkColorRole::textSecondary, this);
  col->addWidget(_message);
  col->addSpacing(10);
  _retry = new QkButton(retryLabel, QkButtonVariant::secondary, this);
  _retry->setObjectName(QStringLiteral("qk-load-failed-retry"));
  _retry->setIcon(kRetry);
  _retry->setSizes(32, 13, 8);
  _retry->setOnPressed(std::move(onRetry));
  col->addWidget(_retry, 0, Qt::AlignLeft);
}

void QkLoadFailed::setMessage(const QString& message) { _message->setText(message); }

void QkLoadFailed::setTexts(const QString& title, const QString& retryLabel) {
  // Starting from the tag's current spec keeps its icon, tone, height and text size; only the
  // words change.
  QkTagSpec spec = _title->spec();
  spec.text = title;
  _title->setSpec(spec);
  _retry->setLabel(retryLabel);
}

// ---- stale data header ---------------------------------------------------------

QkStaleDataHeader::QkStaleDataHeader(const QString& tagLabel, const QString& message,
                                     const QString& actionLabel, std::function<void()> onAction,
                                     QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("qk-stale-data-header"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 8);
  row->setSpacing(0);
  _tag = new QkTag({.text = tagLabel, .span = std::nullopt, .icon = kAlert, .tone = QkTagTone::neutral,
                    .height = 20, .textSize = 11, .strong = true},
                   this);
  row->addWidget(_tag);
  row->addSpacing(8);
  _message = new QkTextView(message, QkText::ui(12), QkColorRole::textSecondary, this);
  // The message has the stretch, so in a narrow header it gives way first and is elided rather
  // than wrapped.
  _message->setMode(QkTextView::Mode::elide);
  row->addWidget(_message, 1);
  _action = new QkButton(actionLabel, QkButtonVariant::ghost, this);
  _action->setObjectName(QStringLiteral("qk-stale-data-action"));
  _action->setSizes(28, 13, 8);
  _action->setOnPressed(std::move(onAction));
  row->addWidget(_action);
}

void QkStaleDataHeader::setTexts(const QString& tagLabel, const QString& message, const QString& actionLabel) {
  QkTagSpec spec = _tag->spec();
  spec.text = tagLabel;
  _tag->setSpec(spec);
  _message->setText(message);
  _action->setLabel(actionLabel);
}

}  // namespace qk
