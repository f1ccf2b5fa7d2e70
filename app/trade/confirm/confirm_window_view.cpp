// What the confirmation window shows: header, volume line, live price box,
// the amount controls of a close, the reason boxes, the status lines and
// the buttons. Everything is read from the window's state.

#include "qk_ui/components/qk_key_cap.h"
#include "qk_ui/components/qk_tag.h"
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "core/outside_text.h"
#include "l10n/app_localizations_lookup.h"
#include "market/lot_format.h"
#include "market/quote_figures.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/theme/qk_style_context.h"
#include "trade/confirm/close_parts.h"
#include "trade/confirm/confirm_price_cell.h"
#include "trade/confirm/confirm_send_button.h"
#include "trade/confirm/confirm_window.h"
#include "trade/confirm/send_press_listener.h"
#include "trade/ticket/order_formats.h"

namespace qk {

namespace {

// Drawn with the Lucide family in ConfirmLine, so the code point means something only in that
// font; the reason boxes of a close receive the same one.
constexpr char32_t kInfoGlyph = 0xF36E;
constexpr char32_t kStaleGlyph = 0xF221;  // a clock: the price is old

// The side's arrow before the header: a filled triangle in a square of
// 0.62 × the size, drawn in tenths of it (up for a buy, down for a sell).
class ConfirmTickArrow : public QWidget {
 public:
  // The side is rounded up, so the square is never smaller than 0.62 times the size: a size of 16
  // gives 9.92 and so 10 pixels.
  ConfirmTickArrow(double size, QWidget* parent) : QWidget(parent), _size(size) {
    setObjectName(QStringLiteral("confirm-title-arrow"));
    const int side = int(std::ceil(size * 0.62));
    setFixedSize(side, side);
  }
  // Every render calls this, so equal values return before asking for a repaint. The defaults are
  // an up arrow in the buy colour, which means the first call for a buy changes nothing and the
  // first paint is still right.
  void set(bool up, QkColorRole role) {
    if (up == _up && role == _role) return;
    _up = up;
    _role = role;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The points below lie on a 10 by 10 grid and u is the width of one grid step. In a 15 pixel
    // square u is 1.5, so the top point (5, 1.2) lands at (7.5, 1.8).
    const double u = width() / 10.0;
    QPolygonF tri = _up ? QPolygonF{QPointF(5, 1.2), QPointF(9.5, 8.6), QPointF(0.5, 8.6)}
                        : QPolygonF{QPointF(5, 8.8), QPointF(0.5, 1.4), QPointF(9.5, 1.4)};
    for (QPointF& pt : tri) pt *= u;
    p.setPen(Qt::NoPen);
    // The role is turned into a colour at each paint and not stored as a colour, so a repaint uses
    // what the style context gives at that moment.
    p.setBrush(QkStyleContext::color(this, _role));
    p.drawPolygon(tri);
  }

 private:
  double _size;
  bool _up = true;
  QkColorRole _role = QkColorRole::buy;
};

// Marks each number at its first occurrence that does not overlap one
// marked before it.
QkRichText confirmNumberSpans(const QString& text, const QStringList& numbers, const QkTextStyle& base,
                              const QkTextStyle& num) {
  // Pairs of start and length, added in the order of the numbers and not of the text. An earlier
  // number wins a contested place: in "1.12 #12" with the numbers "12" and "1.12", the "12" takes
  // position 2, and "1.12" then finds its only occurrence taken and stays in the base style.
  // Callers should therefore pass the numbers with this in mind.
  QList<std::pair<qsizetype, qsizetype>> marked;
  for (const QString& n : numbers) {
    // An empty string is found at position 0 of any text and would add a span of no length.
    if (n.isEmpty()) continue;
    // The search goes on past a taken occurrence, so two equal numbers mark two places: in "1 lot
    // (1 EUR)" with "1" given twice, the first marks position 0 and the second position 7. A
    // number that the text does not contain ends the loop at -1 and marks nothing.
    for (qsizetype at = text.indexOf(n); at >= 0; at = text.indexOf(n, at + 1)) {
      const bool overlaps = std::any_of(marked.begin(), marked.end(), [&](const auto& m) {
        // Both ranges exclude their end, so numbers that merely touch do not overlap: for a mark
        // of length 2 at 0 and a candidate at 2, the test 2 < 2 fails.
        return at < m.first + m.second && m.first < at + n.size();
      });
      if (!overlaps) {
        marked << std::pair{at, n.size()};
        break;
      }
    }
  }
  // A translation may place the numbers in another order than the list does. The loop below only
  // moves forward through the text, so the marks must be sorted by start; as they never overlap,
  // that order is enough.
  std::sort(marked.begin(), marked.end());
  QkRichText out;
  qsizetype cursor = 0;
  for (const auto& [at, len] : marked) {
    if (at > cursor) out << QkSpan{text.mid(cursor, at - cursor), base, {}, {}};
    out << QkSpan{text.mid(at, len), num, {}, {}};
    cursor = at + len;
  }
  // The text after the last number. With no marks this is the whole text in the base style, and an
  // empty text gives no spans at all.
  if (cursor < text.size()) out << QkSpan{text.mid(cursor), base, {}, {}};
  return out;
}

// Shared set-up for the buttons other than send and the header's close button. The callers pass an
// empty label because _renderButtons() sets it on each render. A given height replaces the form's
// otherHeight, which lets "try again" and "show trade" stand as high as the send button whose
// place they take. The key cap applies to the desktop form only, and the phone form expands
// instead.
QkButton* confirmButton(const QString& key, const QString& label, const ConfirmMetrics& m, std::function<void()> action,
                        bool phone, QWidget* parent, QkButtonVariant variant = QkButtonVariant::secondary,
                        std::optional<double> height = std::nullopt, const QString& keyCap = {}) {
  auto* b = new QkButton(label, variant, parent);
  b->setObjectName(key);
  b->setOnPressed(std::move(action));
  b->setSizes(height.value_or(m.otherHeight), m.otherLabel, 8);
  if (!phone) b->setKeyCap(keyCap);
  if (phone) b->setExpand(true);
  return b;
}

}  // namespace

// A line of the status area: an icon or spinner, the text and a tip. Built
// once and changed in place, so the window keeps its height while it
// repaints. It carries its key as its name only while shown.
class ConfirmLine : public QWidget {
 public:
  // Starts hidden and without an object name until the first set(). The spinner and the glyph both
  // sit before the label from the start, and set() chooses which of them shows, so changing
  // between them never rebuilds the row.
  ConfirmLine(const QString& key, double size, QWidget* parent) : QWidget(parent), _key(key) {
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 2, 0, 2);
    _row->setSpacing(6);
    _spinner = new QkSpinner(14, this);
    _row->addWidget(_spinner, 0, Qt::AlignTop);
    _glyph = new QkTextView(QString(), QkText::withFamily(QkText::ui(14), QStringLiteral("Lucide")),
                            QkColorRole::textPrimary, this);
    _row->addWidget(_glyph, 0, Qt::AlignTop);
    _label = new QkTextView(QString(), QkText::ui(size, {.height = 1.35}), QkColorRole::textPrimary, this);
    _row->addWidget(_label, 1);
    hide();
  }

  // The spinner wins over the icon. The waiting reason passes both the info glyph and a spinner,
  // and only the spinner shows; with neither, the text stands alone. Without an icon the glyph
  // view keeps its old character, which does no harm because it is hidden.
  void set(const QString& text, std::optional<char32_t> icon, bool spinner, const std::optional<AppTipSpec>& tip,
           QkColorRole role) {
    _spinner->setVisible(spinner);
    _glyph->setVisible(!spinner && icon.has_value());
    if (icon) _glyph->setText(QString::fromUcs4(&*icon, 1));
    _glyph->setColorRole(role);
    _label->setColorRole(role);
    _label->setText(text);
    // The tip widget is replaced only when its text changes, so repeated renders keep the same
    // AppTip. A tip with two empty texts still gives a key of one newline, which differs from the
    // empty key that means no tip.
    const QString tipKey = tip ? tip->label + u'\n' + tip->message : QString();
    if (tipKey != _tipKey) {
      delete _tip;
      _tip = nullptr;
      if (tip) {
        _tip = new AppTip(*tip, this);
        _row->addWidget(_tip, 0, Qt::AlignTop);
        _tip->show();
      }
      _tipKey = tipKey;
    }
    setObjectName(_key);
    _label->setObjectName(_key + QStringLiteral("-text"));
    show();
  }

  // Only the visibility and the names change. The tip and its key stay, so showing the line again
  // with the same tip reuses the widget.
  void clear() {
    hide();
    setObjectName(QString());
    _label->setObjectName(QString());
  }

 private:
  QString _key;
  QHBoxLayout* _row;
  QkSpinner* _spinner;
  QkTextView* _glyph;
  QkTextView* _label;
  QPointer<AppTip> _tip;
  QString _tipKey;
};

namespace {
}  // namespace

// Creates the widgets once, mostly with empty texts that _render() fills in. The kind of request
// and the form are read here to decide which parts exist, so neither may change during the
// window's life. For an open order the amount row, its field and the chips host stay null.
void ConfirmWindow::_build() {
  _column = new QVBoxLayout(this);
  if (_phone) _column->setContentsMargins(16, 10, 16, 16);
  else _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(6);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  // Held as a plain QWidget pointer because the class is local to this source file. _render()
  // casts it back, so nothing but a ConfirmTickArrow may be stored here.
  _headerArrow = new ConfirmTickArrow(_m.header, this);
  header->addWidget(_headerArrow, 0, Qt::AlignVCenter);
  _header = new QkTextView(QString(), QkText::ui(_m.header, {.weight = 600}), QkColorRole::textPrimary, this);
  _header->setObjectName(QStringLiteral("confirm-title"));
  _header->setMode(QkTextView::Mode::elide);
  header->addWidget(_header, 1);
  _closeX = new QkButton(QString(), QkButtonVariant::ghost, this);
  _closeX->setObjectName(QStringLiteral("confirm-x"));
  _closeX->setIcon(char32_t(0xF59E));
  _closeX->setIconOnly(true);
  _closeX->setSizes(_m.closeButton, 16, 7);
  _closeX->setOnPressed([this] { _close(); });
  header->addWidget(_closeX);
  _column->addLayout(header);
  _column->addSpacing(_phone ? 4 : 2);

  _volumeLine = new QkTextView(QString(), QkText::ui(_m.volumeText), QkColorRole::textSecondary, this);
  _volumeLine->setObjectName(QStringLiteral("confirm-volume"));
  _column->addWidget(_volumeLine);

  _liveBox = new QWidget(this);
  _liveBox->setObjectName(QStringLiteral("confirm-price"));
  auto* live = new QHBoxLayout(_liveBox);
  live->setContentsMargins(10, 8, 10, 8);
  auto* left = new QVBoxLayout;
  auto* labelRow = new QHBoxLayout;
  _liveLeft = new QkTextView(QString(), QkText::ui(_m.liveLeft), QkColorRole::textSecondary, _liveBox);
  _liveLeft->setObjectName(QStringLiteral("confirm-price-label"));
  labelRow->addWidget(_liveLeft);
  _liveTag = new QkTag(QkTagSpec{.height = 18, .textSize = 11}, _liveBox);
  _liveTag->setObjectName(QStringLiteral("confirm-price-tag"));
  labelRow->addWidget(_liveTag);
  labelRow->addStretch(1);
  left->addLayout(labelRow);
  _price = new ConfirmPriceCell(_liveBox);
  _price->setObjectName(QStringLiteral("confirm-price-value"));
  _price->setSize(_m.livePrice);
  _price->setWeight(600);
  _price->setDigits(int(_req.brief.digits()));
  _price->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A floor for the cell's height, so the box does not shrink below it when there is no price
  // text. The product is cut to whole pixels: a size of 28 gives 40.6 and so 40.
  _price->setMinimumHeight(int(_m.livePrice * 1.45));
  left->addWidget(_price);
  live->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  _liveRightLabel = new QkTextView(QString(), QkText::ui(_m.liveRight), QkColorRole::textSecondary, _liveBox);
  _liveRightLabel->setAlignment(Qt::AlignRight);
  // This value is the profit in a close and the spread in an open order. Only a close on the
  // desktop form gets the larger, heavier figure: with liveNumbers at 13 it is drawn at 14 and
  // weight 600, in the other cases at 13 and weight 400.
  _liveRightValue = new QkTextView(QString(), QkText::num(_m.liveNumbers + (_phone || !_isClose() ? 0 : 1),
                                                          {.weight = _phone || !_isClose() ? 400 : 600}),
                                   QkColorRole::textPrimary, _liveBox);
  _liveRightValue->setObjectName(QStringLiteral("confirm-price-right"));
  _liveRightValue->setAlignment(Qt::AlignRight);
  // A figure never wraps: squeezed by a long price it would break per digit.
  _liveRightValue->setMode(QkTextView::Mode::singleLine);
  right->addWidget(_liveRightLabel);
  right->addWidget(_liveRightValue);
  live->addLayout(right);
  _column->addWidget(_liveBox);

  if (_isClose()) {
    _amountRow = new QWidget(this);
    auto* row = new QHBoxLayout(_amountRow);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(6);
    row->addWidget(new QkTextView(_l().confirmAmountLabel(), QkText::ui(12.5, {.weight = 600}),
                                  QkColorRole::textPrimary, _amountRow));
    _dec = new QkButton(QStringLiteral("\u2212"), QkButtonVariant::outlined, _amountRow);
    _dec->setObjectName(QStringLiteral("confirm-amount-dec"));
    _dec->setSizes(30, 14, 8);
    _dec->setFixedWidth(30);
    row->addWidget(_dec);
    _amountField = new QLineEdit(_amountRow);
    _amountField->setObjectName(QStringLiteral("confirm-amount"));
    _amountField->setFixedSize(76, 30);
    _amountField->setAlignment(Qt::AlignCenter);
    _amountField->setFont(QkText::num(14, {.weight = 600}).font);
    _amountField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The window's eventFilter() sees the field's events before the field does, so it can take a
    // key that the line edit would otherwise use itself.
    _amountField->installEventFilter(this);
    // textEdited is emitted for the user's edits and not for setText(). Text that the program
    // writes into the field therefore does not come back through _onAmountTyped(); textChanged
    // would cause that loop.
    connect(_amountField, &QLineEdit::textEdited, this, [this](const QString& t) { _onAmountTyped(t); });
    row->addWidget(_amountField);
    _inc = new QkButton(QStringLiteral("+"), QkButtonVariant::outlined, _amountRow);
    _inc->setObjectName(QStringLiteral("confirm-amount-inc"));
    _inc->setSizes(30, 14, 8);
    _inc->setFixedWidth(30);
    row->addWidget(_inc);
    _ofLots = new QkTextView(QString(), QkText::ui(12), QkColorRole::textSecondary, _amountRow);
    row->addWidget(_ofLots, 1);
    if (!_phone) {
      // The keys that step the amount: two key caps above the word "step".
      auto* keys = new QWidget(_amountRow);
      keys->setObjectName(QStringLiteral("confirm-amount-keys"));
      auto* keysColumn = new QVBoxLayout(keys);
      keysColumn->setContentsMargins(0, 0, 0, 0);
      keysColumn->setSpacing(2);
      auto* caps = new QHBoxLayout;
      caps->setSpacing(3);
      caps->addWidget(new QkKeyCap(QStringLiteral("↑"), false, keys));
      caps->addWidget(new QkKeyCap(QStringLiteral("↓"), false, keys));
      keysColumn->addLayout(caps);
      auto* word = new QkTextView(_l().confirmStepWord(), QkText::ui(10.5), QkColorRole::textSecondary, keys);
      word->setObjectName(QStringLiteral("confirm-amount-step"));
      word->setAlignment(Qt::AlignHCenter);
      keysColumn->addWidget(word, 0, Qt::AlignHCenter);
      row->addWidget(keys, 0, Qt::AlignVCenter);
    }
    _column->addWidget(_amountRow);
    // Stays empty until _renderAmount() runs with a choice, as the chips and the preview are both
    // built from one.
    _chipsHost = new QWidget(this);
    new QVBoxLayout(_chipsHost);
    _chipsHost->layout()->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_chipsHost);
  }

  _reasons = new QkKeyedColumn(this);
  // A vertical policy of Maximum keeps the column from growing beyond its size hint, so spare
  // height in the window does not open a gap around the boxes.
  _reasons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  _column->addWidget(_reasons);
  _reasonBoxes = std::make_unique<QkKeyedRows<CloseReason, CloseReasonBox>>(
      _reasons, [](const CloseReason& r, QWidget* parent) {
        return new CloseReasonBox(kInfoGlyph, r, CloseMetrics(), parent);
      });
  _lines = new QWidget(this);
  new QVBoxLayout(_lines);
  _lines->layout()->setContentsMargins(0, 2, 0, 2);
  _lines->layout()->setSpacing(2);
  // The order here is the order on screen, whatever order _renderLines() fills the lines in.
  // _renderLines() looks its lines up by these keys and uses the result without a null check, so
  // each key it uses must be in this list.
  for (const char* key : {"confirm-why", "confirm-note", "confirm-exec", "confirm-requote", "confirm-reason",
                          "confirm-disarmed"}) {
    const QString k = QString::fromLatin1(key);
    const bool small = k == QStringLiteral("confirm-exec");
    auto* line = new ConfirmLine(k, small ? _m.execText : _m.statusText, _lines);
    _lines->layout()->addWidget(line);
    _lineOf.insert(k, line);
  }
  _column->addWidget(_lines);

  QBoxLayout* buttons = _phone ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
  buttons->setSpacing(_phone ? 10 : 8);
  _dismiss = confirmButton(QStringLiteral("confirm-cancel"), QString(), _m, [this] { _close(); }, _phone, this);
  buttons->addWidget(_dismiss);
  _sendFace = new ConfirmSendButton(_m, _phone);
  _sendFace->installEventFilter(this);
  // The callbacks go in the order down, up, move, cancel. The first three take the same argument
  // type, so swapping two of them would still compile. Cancel drops its event because
  // _cancelHold() needs none.
  _sendListener = new SendPressListener(
      _sendFace, [this](const PressEvent& e) { _down(e); }, [this](const PressEvent& e) { _up(e); },
      [this](const PressEvent& e) { _move(e); }, [this](const PressEvent&) { _cancelHold(); }, this);
  _sendListener->setObjectName(QStringLiteral("confirm-send-press"));
  _sendListener->setFixedHeight(int(_m.sendHeight));
  buttons->addWidget(_sendListener, 1);
  _tryAgain = confirmButton(QStringLiteral("confirm-try-again"), QString(), _m,
                            [this] {
                              // Everything needed later is copied into locals before _close(), so
                              // nothing is read from the window once it has closed. The new window
                              // opens only after that, with the quote and spec this one held at
                              // the press.
                              auto again = _actions.again;
                              QuotePtr q = _quote;
                              auto spec = _spec;
                              _close();
                              if (again) again(q, spec);
                            },
                            _phone, this, QkButtonVariant::primary, _m.sendHeight);
  buttons->addWidget(_tryAgain, 1);
  _showTrade = confirmButton(QStringLiteral("confirm-show-trade"), QString(), _m,
                             [this] {
                               // As with "try again", the callback is copied first and runs after
                               // the window has closed.
                               auto show = _req.onShowTrade;
                               _close();
                               if (show) show();
                             },
                             _phone, this, QkButtonVariant::secondary, _m.sendHeight);
  buttons->addWidget(_showTrade, 1);
  _column->addLayout(buttons);
}

// Redraws the whole window from its state, and each part works out its own texts again. Calling it
// more often than needed changes nothing on screen, so code that changes the state can simply call
// it afterwards.
void ConfirmWindow::_render() {
  // Returns before _build() has made the column, and ignores a call that comes in while a render
  // is running, for example from a widget changed below. No path may return between setting this
  // flag and clearing it, or later renders would all stop here.
  if (_rendering || !_column) return;
  _rendering = true;
  const AppLocalizations& l = _l();
  const QString symbol = neutralisedBidi(QString::fromStdString(_req.brief.name()));
  const QString lots = formatLots(_volume());
  const QkTextStyle num = QkText::num(_m.volumeNumbers, {.weight = 600});

  setAccessibleName(_isClose() ? l.confirmTitleClose()
                               : _req.side == v0::SIDE_SELL ? l.confirmTitleSell() : l.confirmTitleBuy());
  if (_isClose()) {
    // Anything but a sell reads as a buy, including a close that has no position yet.
    const QString side = _pos && _pos->side() == v0::SIDE_SELL ? l.confirmSideSell() : l.confirmSideBuy();
    _header->setText(l.confirmHeaderClose(side, lots, symbol));
    _headerArrow->hide();
  } else {
    const bool sell = _req.side == v0::SIDE_SELL;
    static_cast<ConfirmTickArrow*>(_headerArrow)->set(!sell, sell ? QkColorRole::sell : QkColorRole::buy);
    _headerArrow->show();
    _header->setText(sell ? l.confirmHeaderSell(symbol) : l.confirmHeaderBuy(symbol));
  }
  _closeX->setSemanticLabel(l.confirmCloseX());

  const QkTextStyle base = QkText::ui(_m.volumeText);
  // A close without a position falls through to the plain volume text. The id comes before the
  // open price in the list, so it has first claim on a place in the text that would fit both.
  if (_isClose() && _pos) {
    const QString id = QString::number(_pos->position_id());
    const QString open = _format(_pos->open_price());
    _volumeLine->setSpans(confirmNumberSpans(l.confirmVolumeClose(id, open), {id, open}, base, num));
  } else {
    // The brief is asked first and the spec only fills a gap, so the line may change from lots to
    // units once a spec is there. Without a currency, or with a contract size of zero or less, no
    // amount of units can be given and only the lots show.
    std::optional<QString> ccy = baseCurrencyOf(_req.brief);
    if (!ccy && _spec && !_spec->base_ccy().empty()) ccy = QString::fromStdString(_spec->base_ccy());
    if (ccy && _req.brief.contract_size() > 0) {
      const QString units = formatContractUnits(_volume(), _req.brief.contract_size());
      _volumeLine->setSpans(confirmNumberSpans(l.confirmVolumeUnits(lots, units, *ccy), {lots, units}, base, num));
    } else {
      _volumeLine->setSpans(confirmNumberSpans(l.confirmVolumeLots(lots), {lots}, base, num));
    }
  }
  _renderLiveBox();
  _renderAmount();
  _renderLines();
  _renderButtons();
  _rendering = false;
  // The parts change in place: measure them afresh. The popover's layout
  // sizes the window at its real width; sizing it here by its size hint
  // would measure wrapped lines at the hint's width and squeeze the parts
  // (the send button jumped under the pointer at a press) until that
  // layout ran again. A sheet is sized here, at its own width.
  _column->invalidate();
  QWidget* host = parentWidget();
  if (host && host->layout()) {
    updateGeometry();
  } else if (width() > 0) {
    // A sheet stands on the bottom edge: it grows upward.
    int h = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    // The cap keeps a sheet that stands on the host's bottom edge from rising above its top.
    if (host) h = std::min(h, host->height());
    // The bottom edge, y plus height, stays where it is. A sheet at y 500 with height 300 ends at
    // 800; if it needs 340 it moves to y 460 and still ends at 800.
    setGeometry(x(), y() + height() - h, width(), h);
  }
}

void ConfirmWindow::_renderLiveBox() {
  const AppLocalizations& l = _l();
  const Block b = block();
  const auto shown = shownPrice();
  // Tested besides Block::delayed, so delayed prices look stale even when block() gives another
  // answer such as none or waiting.
  const bool delayed = _req.pricesDelayed && _req.pricesDelayed->value();
  QkPriceState state = QkPriceState::live;
  // The first match wins. A missing price hides every other state, and a lost connection comes
  // before a stale or delayed price.
  if (!shown) state = QkPriceState::none;
  else if (b == Block::notConnected) state = QkPriceState::reconnecting;
  else if (b == Block::stale || b == Block::delayed || delayed) state = QkPriceState::stale;
  _liveLeft->setText(frozen() ? l.confirmSendingAt() : _showsAsk() ? l.confirmAskNow() : l.confirmBidNow());
  // "as of" while not connected (neutral), "Stale" with its icon (warning).
  QkTagSpec tag = _liveTag->spec();
  tag.text.clear();
  tag.icon.reset();
  if (_quote && b == Block::notConnected) {
    tag.text = l.confirmAsOf(formatLocalTime(_quote->tsUs));
    tag.tone = QkTagTone::neutral;
  } else if (_quote && state == QkPriceState::stale) {
    tag.text = l.confirmStaleAt(formatLocalTime(_quote->tsUs));
    tag.tone = QkTagTone::warning;
    tag.icon = kStaleGlyph;
  }
  // The new spec starts as a copy of the current one, so the height and text size from _build()
  // carry over. It is set only when the text, tone or icon differs, which spares the tag a
  // needless change on each render. A tag without text is hidden.
  if (!(tag.text == _liveTag->spec().text && tag.tone == _liveTag->spec().tone && tag.icon == _liveTag->spec().icon))
    _liveTag->setSpec(tag);
  _liveTag->setVisible(!tag.text.isEmpty());
  const QString priceText = shown ? _format(*shown) : QString();
  // A new live price flashes; a frozen or not live one does not.
  const bool flashes = state == QkPriceState::live && !frozen() && _tick != QkTick::unchanged;
  // The comparison uses the price as text, and the first price after an empty cell does not flash.
  // When the state allows a flash but the text is the same, neither call is made and a running
  // flash is left alone. _priceShown must be updated after this test, or the two texts would
  // always be equal.
  if (!flashes) _price->flash(false);
  else if (priceText != _priceShown && !_priceShown.isEmpty()) _price->flash(true);
  _priceShown = priceText;
  _price->setText(priceText);
  _price->setState(state);
  _price->setTick(_tick);
  _price->setShowArrow(state == QkPriceState::live);
  _price->setShowFlat(false);
  if (_isClose()) {
    _liveRightLabel->setText(l.confirmProfitAll(formatLots(_volume())));
    const int64_t profit = _wholeProfitE8();
    const QString ccy = _req.position ? _req.position->currency : QString();
    _liveRightValue->setText(formatSignedMoney(profit, ccy) + (ccy.isEmpty() ? QString() : u' ' + ccy));
    // Any block greys the profit, waiting included. Otherwise the sign picks the colour, and
    // exactly zero takes the normal text colour.
    _liveRightValue->setColorRole(b != Block::none ? QkColorRole::textSecondary
                                  : profit > 0     ? QkColorRole::buy
                                  : profit < 0     ? QkColorRole::sell
                                                   : QkColorRole::textPrimary);
  } else {
    _liveRightLabel->setText(l.confirmSpread());
    _liveRightValue->setText(_quote ? formatSpreadPips(_quote->ask - _quote->bid, int(_req.brief.digits()))
                                    : QStringLiteral("—"));
  }
}

void ConfirmWindow::_renderAmount() {
  // Only a close has these widgets, and without a choice there is no amount to show. This return
  // also protects the pointers that stay null for an open order.
  if (!_isClose() || !_choice) return;
  const bool gone = _phase == Phase::gone;
  _amountRow->setVisible(!gone);
  _chipsHost->setVisible(!gone);
  const bool ready = _phase == Phase::ready;
  const bool split = _choice->amount().canSplit();
  // Each step button has an action only while there is room in its direction. With a minimum of 1
  // and 5 held, a volume of 1 leaves only plus with an action, 5 only minus, and 3 both. The
  // actions are set on every render because the limits move with the choice, the phase and the
  // position.
  _dec->setOnPressed(ready && split && _choice->volume() > _choice->amount().min()
                         ? std::function<void()>([this] { _amount([](CloseChoice& c) { c.decrement(); }); })
                         : std::function<void()>());
  _inc->setOnPressed(ready && split && _choice->volume() < _choice->amount().held()
                         ? std::function<void()>([this] { _amount([](CloseChoice& c) { c.increment(); }); })
                         : std::function<void()>());
  _dec->setSemanticLabel(_l().confirmStepLess());
  _inc->setSemanticLabel(_l().confirmStepMore());
  _amountField->setEnabled(ready && split);
  const QString held = formatLots(_choice->amount().held());
  _ofLots->setSpans(confirmNumberSpans(_l().confirmOfLots(held), {held}, QkText::ui(12),
                                       QkText::num(12, {.weight = 600})));
  // The field reads as its row does: "Close", the lots typed, of the held lots.
  if (_amountField->accessibleName() != _l().confirmAmountLabel()) _amountField->setAccessibleName(_l().confirmAmountLabel());
  // Setting an accessible text can notify assistive tools, so it is written only when it differs
  // and not on every render.
  if (_amountField->accessibleDescription() != _ofLots->plainText())
    _amountField->setAccessibleDescription(_ofLots->plainText());
  _syncAmount();
  if (gone) return;
  const CloseMetrics cm;
  const QString ccy = _req.position ? _req.position->currency : QString();
  // Built on the first render with a choice and updated in place after that. The callback captures
  // the window and the picked value, not the choice, so a pick always goes through _amount() to
  // the current choice.
  if (!_chips) {
    _chips = new CloseChips(*_choice, cm, [this](int p) { _amount([p](CloseChoice& c) { c.pick(p); }); }, ready,
                            _chipsHost);
    _chipsHost->layout()->addWidget(_chips);
  } else {
    _chips->update(*_choice, ready);
  }
  if (!_preview) {
    _preview = new ClosePreview(*_choice, _wholeProfitE8(), ccy, block() == Block::none, cm, _chipsHost);
    _preview->setContentsMargins(0, int(cm.previewTop), 0, 0);
    _chipsHost->layout()->addWidget(_preview);
  } else {
    _preview->set(*_choice, _wholeProfitE8(), ccy, block() == Block::none, cm);
  }
}

void ConfirmWindow::_renderLines() {
  const AppLocalizations& l = _l();
  const QString symbol = neutralisedBidi(QString::fromStdString(_req.brief.name()));
  const Block b = block();
  const QString time = _quote ? formatLocalTime(_quote->tsUs) : QString();
  const PriceDelayPolicy policy = _req.policy ? _req.policy->value() : PriceDelayPolicy::warnOnly;

  if (_isClose()) {
    // The boxes by key, each updated in place.
    std::optional<QString> why;
    // Waiting gives no text here, so a close that is blocked only by waiting shows no box for it,
    // while an open order shows the waiting line with a spinner.
    if (_phase == Phase::ready) {
      if (b == Block::notConnected) why = _quote ? l.confirmWhyCloseFrozen(time) : l.closeNotConnectedNoTime();
      else if (b == Block::delayed) why = pricesDelayedReason(l, policy);
      else if (b == Block::noPrice || b == Block::stale) why = l.confirmWhyCloseNoPrice(symbol);
    }
    // The order is that of the boxes on screen: the notice, the reason for the block, then the
    // remarks on the amount. The phases not handled below leave the list empty, which clears the
    // boxes, and the status lines speak for them. Keys must differ within one list, as the rows
    // are matched by key.
    QList<CloseReason> boxes;
    if (_phase == Phase::ready) {
      if (_notice) boxes << CloseReason{QStringLiteral("confirm-changed"), *_notice, CloseReasonTone::plain, {}};
      if (why) boxes << CloseReason{QStringLiteral("confirm-why"), *why, CloseReasonTone::warning, {}};
      if (_choice) {
        boxes << closeAmountReasons(l, *_choice, [this](int64_t v) { _amount([v](CloseChoice& c) { c.use(v); }); },
                                    symbol);
      }
    } else if (_phase == Phase::sending) {
      boxes << CloseReason{QStringLiteral("confirm-note"), l.confirmCloseSent(), CloseReasonTone::plain, {}};
    } else if (_phase == Phase::gone) {
      boxes << CloseReason{QStringLiteral("confirm-gone"), _message.value_or(QString()), CloseReasonTone::plain, {}};
    }
    _reasonBoxes->setItems(boxes, [](const CloseReason& r) { return r.key; });
    _reasons->setContentsMargins(0, 0, 0, boxes.isEmpty() ? 0 : 2);
  }

  // No text clears the line, while an empty string would still show it. Each line is put on every
  // render, so a text from an earlier phase cannot stay behind.
  const auto put = [this](const char* key, const std::optional<QString>& text, std::optional<char32_t> icon,
                          bool spinner, const std::optional<AppTipSpec>& tip, QkColorRole role) {
    ConfirmLine* line = _lineOf.value(QString::fromLatin1(key));
    if (text) line->set(*text, icon, spinner, tip, role);
    else line->clear();
  };

  std::optional<QString> why;
  bool spin = false;
  // Closes are left out because their reason is in a box above, under the same key. As a cleared
  // line gives up its object name, "confirm-why" never names both a box and a line. The sending
  // note below is split between box and line in the same way.
  if (!_isClose() && _phase == Phase::ready) {
    switch (b) {
      case Block::notConnected: why = _quote ? l.confirmWhyFrozen(time) : l.quickNotConnected(); break;
      case Block::delayed: why = pricesDelayedReason(l, policy); break;
      case Block::noPrice:
      case Block::stale: why = l.confirmWhyNoPrice(symbol); break;
      case Block::waiting:
        why = l.quickWaiting(symbol);
        spin = true;
        break;
      case Block::none: break;
    }
  }
  put("confirm-why", why, kInfoGlyph, spin, {}, QkColorRole::warning);

  std::optional<QString> note;
  bool noteSpin = false;
  if (_phase == Phase::sending && !_isClose()) note = l.confirmSent();
  else if (_phase == Phase::checking) note = l.confirmChecking(), noteSpin = true;
  else if (_phase == Phase::unknown) note = l.confirmUnknown();
  else if (_phase == Phase::pendingConfirmation) note = l.confirmPending(), noteSpin = true;
  put("confirm-note", note, std::nullopt, noteSpin, {}, QkColorRole::textPrimary);

  QString exec;
  std::optional<AppTipSpec> tip;
  if (_isClose()) {
    exec = l.confirmExecClose();
    tip = AppTipSpec{exec, l.confirmExecCloseTip()};
  } else if (_instant()) {
    // The spec is read without a test, so _instant() must be true only while _spec is set.
    exec = l.confirmExecInstant(formatSpreadPips(_spec->max_deviation_points(), int(_req.brief.digits())));
    tip = AppTipSpec{exec, l.confirmExecInstantTip()};
  } else if (_market()) {
    exec = l.confirmExecMarket();
    tip = AppTipSpec{exec, l.confirmExecMarketTip()};
  } else {
    exec = l.confirmExecOther();
  }
  // The text always has a value, so this line shows in every phase.
  put("confirm-exec", exec, std::nullopt, false, tip, QkColorRole::textSecondary);

  std::optional<QString> requote;
  if (_phase == Phase::ready && _requotes > 0) {
    const QString pips = formatSpreadPips(_spec ? _spec->max_deviation_points() : 0, int(_req.brief.digits()));
    requote = l.confirmRequoted(pips);
    // The first and second requote show the plain text; from the third on, the fast market
    // sentence follows it. Without a spec the deviation counts as 0.
    if (_requotes > 2) *requote += l.qkUiSentenceGap() + l.confirmFastMarket(pips);
  }
  put("confirm-requote", requote, kInfoGlyph, false, {}, QkColorRole::warning);

  std::optional<QString> reason;
  std::optional<AppTipSpec> reasonTip;
  // _message also carries the text of the gone phase, which a close shows in its own box, so the
  // phase has to be checked here as well.
  if (_phase == Phase::rejected && _message) {
    reason = *_message;
    if (_tip) reasonTip = AppTipSpec{*_message, *_tip};
  }
  put("confirm-reason", reason, kInfoGlyph, false, reasonTip, QkColorRole::sell);

  std::optional<QString> paused;
  // _keepPauseLine holds the text in place even while the window is awake. The phone form never
  // shows it.
  if (!_phone && _phase == Phase::ready && (!_awake || _keepPauseLine)) paused = l.confirmDisarmed();
  put("confirm-disarmed", paused, kInfoGlyph, false, {}, QkColorRole::textSecondary);
}

void ConfirmWindow::_renderButtons() {
  const AppLocalizations& l = _l();
  // "Cancel" stands only in the ready phase. Once an order has been sent the button just puts the
  // window away, and its label says so.
  if (_phase == Phase::gone) _dismiss->setLabel(l.confirmOk());
  else if (_phase == Phase::ready) _dismiss->setLabel(l.confirmCancel());
  else _dismiss->setLabel(_isClose() ? l.confirmHide() : l.confirmDismissClose());
  _dismiss->setKeyCap(!_phone && _phase == Phase::ready ? QStringLiteral("Esc") : QString());

  // The three flags cover separate phases, so at most one of these widgets fills the shared place
  // in the row. In the gone phase, after a rejection with trading disabled, or without an
  // onShowTrade callback, none does and the dismiss button stands alone.
  const bool sendShown = _phase == Phase::ready || _phase == Phase::sending || _phase == Phase::checking;
  const bool tryShown = _phase == Phase::rejected && !_tradingDisabled;
  const bool tradeShown = (_phase == Phase::unknown || _phase == Phase::pendingConfirmation) && _req.onShowTrade;
  _sendListener->setVisible(sendShown);
  _tryAgain->setVisible(tryShown);
  _tryAgain->setLabel(l.confirmTryAgain());
  _showTrade->setVisible(tradeShown);
  _showTrade->setLabel(l.confirmShowTrade());
  // The hidden face keeps its last look; the next render that shows it sets everything again.
  if (!sendShown) return;
  const bool ready = _phase == Phase::ready;
  QString label = ready ? (_requotes > 0 ? l.confirmSendAgain() : sendLabel())
                        : (_isClose() ? l.confirmClosing() : l.confirmSending());
  const ConfirmSendTone tone = _isClose()                     ? ConfirmSendTone::neutral
                               : _req.side == v0::SIDE_SELL ? ConfirmSendTone::sell
                                                             : ConfirmSendTone::buy;
  // An open order has no choice and passes the last test. In a close, an amount with an error
  // turns the face off even when nothing blocks sending.
  const bool enabled = ready && block() == Block::none && (!_choice || !_choice->error());
  // The price is spoken while it is live, also while sending waits for
  // something else (the last order, the window being touched).
  QString hint;
  const Block b = block();
  const bool delayed = _req.pricesDelayed && _req.pricesDelayed->value();
  const bool livePriceShown = b != Block::notConnected && b != Block::stale && b != Block::delayed &&
                              b != Block::noPrice && !delayed;
  if (const auto live = livePrice(); live && livePriceShown) {
    // A close and a market order use the indicative wording, the other kinds of execution the
    // plain one. The hint stays empty when there is no live price to speak.
    hint = (_isClose() || _market()) ? l.confirmHintIndicative(_priceName(), _format(*live))
                                     : l.confirmHint(_priceName(), _format(*live));
  }
  // _hold has a value while a press is being held. As the other phases returned above, !ready here
  // means sending or checking.
  _sendFace->set(label, tone, enabled, _hold.has_value(), !ready, hint);
}

}  // namespace qk
