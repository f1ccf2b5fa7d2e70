#include "shell/journal_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_density.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/shell_texts.h"
#include "shell/toolbox_fit.h"

namespace qk {

QString journalClock(const QDateTime& time) { return time.time().toString(QStringLiteral("HH:mm:ss")); }

QString journalEventText(const AppLocalizations& l, const JournalEntry& e) {
  switch (e.event) {
    case JournalEvent::connecting: return l.journalConnecting();
    case JournalEvent::connected: return l.journalConnected();
    case JournalEvent::connectionLost: return l.journalConnectionLost();
    case JournalEvent::mfaNeeded: return l.journalMfaNeeded();
    case JournalEvent::mfaRefused: return l.journalMfaRefused();
    case JournalEvent::signedOut: return l.journalSignedOut();
    case JournalEvent::sessionEnded: return l.journalSessionEnded();
    case JournalEvent::updateRequired: return l.journalUpdateRequired();
    case JournalEvent::serverRefused: return l.journalServerRefused();
    case JournalEvent::unknownBrand: return l.journalUnknownBrand();
    case JournalEvent::orderSent: return l.journalOrderSent();
    case JournalEvent::orderConfirmed: return l.journalOrderConfirmed();
    case JournalEvent::orderRejected: return l.journalOrderRejected();
    case JournalEvent::orderNoAnswer: return l.journalOrderNoAnswer();
    case JournalEvent::orderSentAgain: return l.journalOrderSentAgain();
    case JournalEvent::orderPendingConfirmation: return l.journalOrderPending();
    case JournalEvent::listHidden: return l.journalListHidden();
    case JournalEvent::listSorted: return l.journalListSorted();
    case JournalEvent::listReset: return l.journalListReset();
    case JournalEvent::note: return l.journalNote();
  }
  return {};
}

QString journalDetailText(const AppLocalizations& l, const JournalEntry& e) {
  switch (e.event) {
    case JournalEvent::connected: return e.account ? l.journalAccount(QString::number(*e.account)) : QString();
    case JournalEvent::connectionLost: return e.attempt ? l.journalAttempt(QString::number(*e.attempt)) : QString();
    case JournalEvent::note: return e.text;
    case JournalEvent::listHidden: return e.target;
    case JournalEvent::listSorted:
      if (e.target == QLatin1String("day-desc")) return l.journalSortDayDesc();
      if (e.target == QLatin1String("day-asc")) return l.journalSortDayAsc();
      if (e.target == QLatin1String("spread")) return l.journalSortSpread();
      return l.journalSortSymbol();
    case JournalEvent::orderSent:
    case JournalEvent::orderConfirmed:
    case JournalEvent::orderRejected:
    case JournalEvent::orderNoAnswer:
    case JournalEvent::orderSentAgain:
    case JournalEvent::orderPendingConfirmation:
      switch (e.command.value_or(JournalCommand::other)) {
        case JournalCommand::buy: return l.journalBuy(e.target);
        case JournalCommand::sell: return l.journalSell(e.target);
        case JournalCommand::close: return l.journalClose(e.target);
        case JournalCommand::cancel: return l.journalCancel(e.target);
        case JournalCommand::modifyOrder: return l.journalModifyOrder(e.target);
        case JournalCommand::modifyPosition: return l.journalModifyPosition(e.target);
        case JournalCommand::other: return l.journalCommand();
      }
      return l.journalCommand();
    default: return {};
  }
}

QString journalLineText(const AppLocalizations& l, const JournalEntry& e) {
  QString line = journalClock(e.time) + QStringLiteral("  ") + journalEventText(l, e);
  const QString detail = journalDetailText(l, e);
  if (!detail.isEmpty()) line += QStringLiteral("  ") + detail;
  return line;
}

namespace {

QFont fontOf(const QkTextStyle& style) { return QkText::current(style).font; }

// One journal line; drawn as plain text, so outside text is never markup.
class JournalRow : public QWidget {
 public:
  JournalRow(const JournalEntry& entry, bool selected, bool wide, const AppLocalizations& l,
             std::function<void()> onTap, QWidget* parent)
      : QWidget(parent),
        _clock(journalClock(entry.time)),
        _event(journalEventText(l, entry)),
        _detail(journalDetailText(l, entry)),
        _selected(selected),
        _wide(wide),
        _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("journal-row-") + QString::number(entry.id));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(journalLineText(l, entry));
    setFocusPolicy(Qt::NoFocus);
    if (_wide) {
      setFixedHeight(int(QkDensityScope::sizesOf(parent).rowHeight));
    } else {
      QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Fixed);
      p.setHeightForWidth(true);
      setSizePolicy(p);
    }
  }

  bool hasHeightForWidth() const override { return !_wide; }
  int heightForWidth(int w) const override {
    if (_wide) return height();
    const int textWidth = std::max(1, w - 14 - 16 - 12 - _clockWidth());
    int h = 8 + _textHeight(fontOf(QkText::ui(15, {.weight = 500})), _event, textWidth);
    if (!_detail.isEmpty()) h += 2 + _textHeight(fontOf(QkText::ui(13)), _detail, textWidth);
    return std::max(56, h + 8);
  }
  QSize sizeHint() const override { return {200, _wide ? height() : heightForWidth(width() > 0 ? width() : 400)}; }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = rect();
    if (_selected) {
      p.fillRect(r, QColor::fromRgba(QkStyleContext::qk(this).selectedRow()));
      p.fillRect(QRect(0, 0, 2, r.height()), QkStyleContext::color(this, QkColorRole::accentText));
    }
    p.fillRect(QRect(0, r.height() - 1, r.width(), 1), QkStyleContext::color(this, QkColorRole::divider));
    const QColor text = QkStyleContext::color(this, QkColorRole::textPrimary);
    const QColor secondary = QkStyleContext::color(this, QkColorRole::textSecondary);
    if (_wide) {
      const int h = r.height() - 1;
      int x = 10;
      auto cell = [&](const QString& s, const QFont& f, const QColor& c, int w) {
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRect(x, 0, w, h), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(s, Qt::ElideRight, w));
        x += w;
      };
      cell(_clock, fontOf(QkText::num(12)), secondary, 88);
      cell(_event, fontOf(QkText::ui(13)), text, 180);
      cell(_detail, fontOf(QkText::ui(13)), secondary, std::max(0, r.width() - x - 12));
      return;
    }
    const int clockW = _clockWidth();
    const int textWidth = std::max(1, r.width() - 14 - 16 - 12 - clockW);
    const QFont eventFont = fontOf(QkText::ui(15, {.weight = 500}));
    const QFont detailFont = fontOf(QkText::ui(13));
    int y = 8;
    p.setFont(eventFont);
    p.setPen(text);
    const int eh = _textHeight(eventFont, _event, textWidth);
    p.drawText(QRect(14, y, textWidth, eh), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _event);
    y += eh;
    if (!_detail.isEmpty()) {
      y += 2;
      p.setFont(detailFont);
      p.setPen(secondary);
      const int dh = _textHeight(detailFont, _detail, textWidth);
      p.drawText(QRect(14, y, textWidth, dh), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _detail);
    }
    const QFont clockFont = fontOf(QkText::num(13));
    p.setFont(clockFont);
    p.setPen(secondary);
    p.drawText(QRect(r.width() - 16 - clockW, 8, clockW, QFontMetrics(clockFont).height()),
               Qt::AlignRight | Qt::AlignTop, _clock);
  }

 private:
  int _clockWidth() const { return QFontMetrics(fontOf(QkText::num(13))).horizontalAdvance(_clock) + 1; }
  static int _textHeight(const QFont& f, const QString& s, int width) {
    return QFontMetrics(f).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, s).height();
  }

  QString _clock, _event, _detail;
  bool _selected;
  bool _wide;
  std::function<void()> _onTap;
};

// The header of the wide table.
class JournalHeader : public QWidget {
 public:
  explicit JournalHeader(const AppLocalizations& l, QWidget* parent)
      : QWidget(parent), _titles{l.journalTime(), l.journalEvent(), l.journalDetails()} {
    setObjectName(QStringLiteral("journal-header"));
    setFixedHeight(int(QkDensityScope::sizesOf(parent).headerHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor line = QkStyleContext::color(this, QkColorRole::divider);
    p.fillRect(QRect(0, 0, width(), 1), line);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
    const QFont f = fontOf(QkText::ui(11.5, {.weight = 500}));
    p.setFont(f);
    p.setPen(QkStyleContext::color(this, QkColorRole::textSecondary));
    const int widths[] = {88, 180, std::max(0, width() - 24 - 268)};
    int x = 12;
    for (int i = 0; i < 3; ++i) {
      p.drawText(QRect(x, 0, widths[i], height()), Qt::AlignVCenter | Qt::AlignLeft,
                 QFontMetrics(f).elidedText(_titles[i], Qt::ElideRight, widths[i]));
      x += widths[i];
    }
  }

 private:
  QString _titles[3];
};

}  // namespace

JournalView::JournalView(JournalLog* log, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("journal-view"));
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  layout()->setSpacing(0);
  setLog(log);
  qkFollowTexts(this, [this] { _build(); });
}

JournalView::~JournalView() { disconnect(_listener); }

void JournalView::setLog(JournalLog* log) {
  if (_log == log && _built) return;
  disconnect(_listener);
  _log = log;
  _selection.clear();
  if (_log) _listener = connect(_log, &JournalLog::changed, this, [this] { _onLogChanged(); });
  _build();
}

std::vector<JournalEntry> JournalView::_entries() const {
  return _log && !_log->isDisposed() ? _log->entries() : std::vector<JournalEntry>{};
}

void JournalView::_onLogChanged() {
  QSet<int64_t> present;
  for (const JournalEntry& e : _entries()) present.insert(e.id);
  _selection.intersect(present);
  // A burst of entries redraws once.
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  QPointer<JournalView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->_rebuildQueued = false;
    self->_build();
  });
}

void JournalView::toggle(int64_t id) {
  _copied.reset();
  if (!_selection.remove(id)) _selection.insert(id);
  _build();
}

void JournalView::selectAll() {
  _copied.reset();
  for (const JournalEntry& e : _entries()) _selection.insert(e.id);
  _build();
}

void JournalView::copy() {
  const AppLocalizations& l = shellTexts(this);
  QStringList lines;
  for (const JournalEntry& e : _entries()) {
    if (_selection.contains(e.id)) lines << journalLineText(l, e);
  }
  if (lines.isEmpty()) return;
  QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')), QClipboard::Clipboard);
  _copied = int(lines.size());
  _refreshBar();
}

void JournalView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if ((width() >= kWide) != _wide) _build();
}

void JournalView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::bg));
}

void JournalView::_refreshBar() {
  if (!_hint) return;
  const AppLocalizations& l = shellTexts(this);
  QString hint;
  if (_copied) {
    hint = *_copied == 1 ? l.journalCopiedOne() : l.journalCopiedMany(*_copied);
  } else if (!_selection.isEmpty()) {
    hint = _selection.size() == 1 ? l.journalSelectedOne() : l.journalSelectedMany(_selection.size());
  } else {
    hint = l.journalHint();
  }
  _hint->setText(hint);
  _selectAll->setEnabled(!_entries().empty());
  _copy->setEnabled(!_selection.isEmpty());
}

void JournalView::_build() {
  _built = true;
  _wide = width() >= kWide;
  auto* column = static_cast<QVBoxLayout*>(layout());
  clearRebuiltLayout(column);
  const AppLocalizations& l = shellTexts(this);
  const std::vector<JournalEntry> entries = _entries();
  if (!_wide) {
    auto* title = new QkTextView(l.journalTitle(), QkText::ui(26, {.letterSpacingEm = -0.02, .weight = 700}),
                                 QkColorRole::textPrimary, this);
    title->setObjectName(QStringLiteral("journal-title"));
    title->setAccessibleDescription(QStringLiteral("heading"));
    auto* box = new QWidget(this);
    auto* bl = new QHBoxLayout(box);
    bl->setContentsMargins(18, 0, 16, 0);
    bl->addWidget(title, 1, Qt::AlignVCenter);
    box->setMinimumHeight(56);
    column->addWidget(box);
  }
  // The action bar.
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("journal-actions"));
  _hint = new QkTextView(QString(), QkText::ui(12.5, {.height = 1.35}), QkColorRole::textSecondary, bar);
  _hint->setObjectName(QStringLiteral("journal-hint"));
  _hint->setMode(QkTextView::Mode::wrap);
  _selectAll = new QkButton(l.journalSelectAll(), QkButtonVariant::quiet, bar);
  _selectAll->setObjectName(QStringLiteral("journal-select-all"));
  _selectAll->setSizes(28, 12.5, 8);
  _selectAll->setOnPressed([this] { selectAll(); });
  _copy = new QkButton(l.journalCopy(), QkButtonVariant::secondary, bar);
  _copy->setObjectName(QStringLiteral("journal-copy"));
  _copy->setSizes(28, 12.5, 8);
  _copy->setOnPressed([this] { copy(); });
  if (_wide) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12 - 8, 8);
    row->setSpacing(0);
    row->addWidget(_hint, 1, Qt::AlignVCenter);
    row->addSpacing(12);
    row->addWidget(_selectAll);
    row->addSpacing(8);
    row->addWidget(_copy);
    row->addSpacing(8);
  } else {
    auto* stack = new QVBoxLayout(bar);
    stack->setContentsMargins(16, 4, 16, 8);
    stack->setSpacing(8);
    stack->addWidget(_hint);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(_selectAll);
    row->addSpacing(8);
    row->addWidget(_copy);
    row->addSpacing(8);
    row->addStretch(1);
    stack->addLayout(row);
  }
  column->addWidget(bar);
  _refreshBar();

  if (entries.empty()) {
    auto* empty = new QkEmptyState(l.journalEmptyTitle(), l.journalEmptyLine(), std::nullopt, this);
    empty->setObjectName(QStringLiteral("journal-empty"));
    column->addWidget(empty, 1);
    return;
  }
  if (_wide) column->addWidget(new JournalHeader(l, this));
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("journal-list"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* rows = new QWidget(scroll);
  rows->setObjectName(QStringLiteral("journal-rows"));
  rows->setAutoFillBackground(false);
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  const int count = int(entries.size());
  for (int i = 0; i < count; ++i) {
    const JournalEntry& e = entries[size_t(count - 1 - i)];
    const int64_t id = e.id;
    auto* row = new JournalRow(e, _selection.contains(id), _wide, l, [this, id] { toggle(id); }, rows);
    rowsLayout->addWidget(new FitItem(i, count, row, rows));
  }
  rowsLayout->addStretch(1);
  scroll->setWidget(rows);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(new FitList(scroll, this), 1);
}

}  // namespace qk
