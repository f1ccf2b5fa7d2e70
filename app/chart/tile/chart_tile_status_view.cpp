/*
 * Turns a tile's history status into what is visible over its chart area: a centred box with a
 * spinner, a message and a retry button, or a chip near the lower right corner. sync() sets the
 * texts first, then the visibility and last the positions, since each step affects the sizes used
 * by the next. It runs at construction, when the language changes and whenever the tile places its
 * chart area. No status is kept here; each pass asks the tile again.
 */
#include "chart/tile/chart_tile_status_view.h"

#include "chart/chart_host.h"
#include "l10n/texts_at.h"
#include "chart/tile/chart_tile.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qk {

namespace {

constexpr char32_t kIconChevronsRight = 0xF1FB;

// The "Latest" chip: jumps the chart to its newest bar.
class LatestChip : public QWidget {
 public:
  LatestChip(ChartTile* tile, QWidget* parent) : QWidget(parent), _tile(tile) {
    setObjectName(QStringLiteral("chart-jump-to-latest"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(28);
  }
  void setLabel(const QString& label) {
    _label = label;
    // The width adds the left margin, the icon, a gap, the text and the right margin, so a 40 px
    // label gives 84. The first three make the 32 at which paintEvent starts the text.
    setFixedWidth(int(10 + 16 + 6 + QFontMetricsF(QkText::ui(12).font).horizontalAdvance(label) + 12));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    p.setPen(t.color(QkColorRole::divider));
    p.setBrush(t.color(QkColorRole::surfaceRaised));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    qkDrawIcon(p, QRectF(10, 6, 16, 16), kIconChevronsRight, 16, t.color(QkColorRole::textPrimary));
    p.setPen(t.color(QkColorRole::textPrimary));
    p.setFont(QkText::ui(12).font);
    p.drawText(QRectF(32, 0, width() - 32, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release and only inside the chip, so dragging off it cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _tile->host().bridge().scrollToLatest();
  }

 private:
  ChartTile* _tile;
  QString _label;
};

}  // namespace

ChartTileStatusView::ChartTileStatusView(ChartTile* tile, QWidget* area) : QWidget(area), _tile(tile) {
  setObjectName(QStringLiteral("chart-history-status"));
  // The view itself lets the pointer through to the chart; only its box
  // and the chip take it.
  setAttribute(Qt::WA_NoSystemBackground);
  // The box and the chip are children of the area, not of this view, and so can be shown while the
  // view is hidden.
  _box = new QWidget(area);
  _box->setObjectName(QStringLiteral("chart-history-box"));
  auto* col = new QVBoxLayout(_box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  _spinner = new QkSpinner(24, _box);
  col->addWidget(_spinner, 0, Qt::AlignHCenter);
  _text = new QLabel(_box);
  _text->setObjectName(QStringLiteral("chart-history-text"));
  _text->setTextFormat(Qt::PlainText);
  _text->setAlignment(Qt::AlignCenter);
  col->addWidget(_text, 0, Qt::AlignHCenter);
  _retry = new QkButton(QString(), QkButtonVariant::quiet, _box);
  _retry->setObjectName(QStringLiteral("chart-history-retry"));
  _retry->setOnPressed([this] { _tile->_retry(); });
  col->addWidget(_retry, 0, Qt::AlignHCenter);
  _latest = new LatestChip(tile, area);
  hide();
  qkFollowTexts(tile, [this] { sync(); });
  sync();
}

void ChartTileStatusView::_retranslate() {
  // Runs on each sync, so colour and font also follow the theme from the next pass on. It must
  // precede _place, because the label sets the chip's width.
  const AppLocalizations& l = textsAt(_tile);
  switch (_tile->status()) {
    case ChartTile::HistoryStatus::failed: _text->setText(l.chartHistoryFailed()); break;
    case ChartTile::HistoryStatus::empty: _text->setText(l.chartHistoryEmpty()); break;
    // Loading and loaded have no message.
    default: _text->setText(QString());
  }
  _retry->setLabel(l.chartRetry());
  static_cast<LatestChip*>(_latest)->setLabel(l.chartLatest());
  _latest->setToolTip(l.chartJumpToLatest());
  QPalette pal = _text->palette();
  pal.setColor(QPalette::WindowText, QkStyleContext::color(_tile, QkColorRole::textSecondary));
  _text->setPalette(pal);
  _text->setFont(QkText::ui(13).font);
}

void ChartTileStatusView::sync() {
  _retranslate();
  const auto s = _tile->status();
  const bool box = s != ChartTile::HistoryStatus::loaded;
  _spinner->setVisible(s == ChartTile::HistoryStatus::loading);
  _text->setVisible(s == ChartTile::HistoryStatus::failed || s == ChartTile::HistoryStatus::empty);
  _retry->setVisible(s == ChartTile::HistoryStatus::failed);
  _box->setVisible(box);
  // The chip needs loaded history and a chart that is scrolled away from its newest bar.
  _latest->setVisible(s == ChartTile::HistoryStatus::loaded && !_tile->atLatest());
  _place();
}

void ChartTileStatusView::_place() {
  const QRect area = parentWidget()->rect();
  // The hint leaves out hidden children, so it is right only after sync() has set their
  // visibility.
  const QSize size = _box->sizeHint();
  _box->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
  _box->raise();
  // QRect::right() is one less than the edge, hence the + 1. In an area 800 px wide an 84 px chip
  // goes to x 800 - 64 - 84 = 652.
  _latest->move(area.right() + 1 - 64 - _latest->width(), area.bottom() + 1 - 40 - _latest->height());
  _latest->raise();
}

void ChartTileStatusView::resizeEvent(QResizeEvent*) { _place(); }

}  // namespace qk
