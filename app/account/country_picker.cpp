/*
 * Lets the user choose a country: a form field shows the current choice, and pickCountry() opens a
 * searchable list in a dialog or a bottom sheet. The codes are sorted by localized name once, and
 * one row is built for each; typing then only hides and shows rows. The codes that match the
 * search are kept in _shown, and _highlight is an index into it, so whatever changes _shown has to
 * reset or recompute the index. A tap on a row and Enter in the search box both end in pick(),
 * which closes the route with the code; the route's close handler passes it to the caller.
 */
#include "account/country_picker.h"
#include "l10n/texts_at.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr char32_t kChevronDown = 0xF1F5;
constexpr char32_t kSearch = 0xF4AD;

// Looks the name up on each call instead of storing it, so the field's next paint uses whatever
// texts apply at that widget by then.
QString nameOf(const QWidget* place, const QString& code) { return textsAt(place).countryName(code); }

}  // namespace

const QStringList& officialCountryCodes() {
  // The split runs once, on the first call. Later calls return a reference to the same list, so
  // callers must copy it before changing anything.
  static const QStringList codes =
      QStringLiteral("AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW").split(QLatin1Char(' '));
  return codes;
}

QStringList countryPickerCodes(const AppLocalizations& l10n, const QStringList& offered) {
  QStringList codes = offered.isEmpty() ? officialCountryCodes() : offered;
  // Pairs each name with its code, so a name is looked up once per code and not again in every
  // comparison. Code-unit order puts accented capitals after plain ones: "Åland" (U+00C5) comes
  // after "Zimbabwe" (U+005A). Codes with equal names keep the order they came in.
  QList<std::pair<QString, QString>> named;
  named.reserve(codes.size());
  for (const QString& c : codes) named.append({l10n.countryName(c), c});
  // QString's operator< compares UTF-16 code units, with no collation.
  std::stable_sort(named.begin(), named.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  codes.clear();
  for (const auto& n : named) codes.append(n.second);
  return codes;
}

QStringList shownCountryCodes(const AppLocalizations& l10n, const QStringList& codes,
                              const QString& search) {
  // The search is trimmed and lower-cased once here, and a search of blanks alone then counts as
  // empty and shows everything.
  const QString query = search.trimmed().toLower();
  if (query.isEmpty()) return codes;
  QStringList out;
  for (const QString& c : codes) {
    // The name may match anywhere, but the code has to match in full. With English names, "de"
    // finds Sweden and Denmark by name and Germany by its code DE, while "d" does not bring in
    // every code that contains a D.
    if (l10n.countryName(c).toLower().contains(query) || c.toLower() == query) out.append(c);
  }
  return out;
}

// --- The field ---------------------------------------------------------

CountryFieldBox::CountryFieldBox(const CountryFieldSpec& spec, QWidget* parent) : QkPressable(parent) {
  setObjectName(QStringLiteral("signup-country"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _ring = new QkFocusRing(this, 10, 2);
  setSpec(spec);
}

void CountryFieldBox::setSpec(const CountryFieldSpec& spec) {
  // Compared before _spec is overwritten. Of the whole spec only the height feeds the size hints,
  // so new words or a new choice repaint the box without a new layout.
  const bool resized = spec.height != _spec.height;
  _spec = spec;
  // enabledState() reads _spec.onTap, so these lines must come after the assignment. A spec
  // without onTap takes the box out of keyboard focus and gives it the plain arrow cursor.
  setFocusPolicy(enabledState() ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(enabledState() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleName(_spec.label + QStringLiteral(", ") + shownText());
  if (resized) updateGeometry();
  update();
}

CountryFieldBox::~CountryFieldBox() = default;

QString CountryFieldBox::shownText() const {
  // A value that is set but empty counts as no choice, the same test paintEvent() uses to pick the
  // text colour.
  if (_spec.value && !_spec.value->isEmpty()) return nameOf(this, *_spec.value);
  return _spec.placeholder;
}

QSize CountryFieldBox::sizeHint() const { return {200, int(std::ceil(_spec.height))}; }
QSize CountryFieldBox::minimumSizeHint() const { return {80, int(std::ceil(_spec.height))}; }

void CountryFieldBox::onTap() {
  if (_spec.onTap) _spec.onTap();
}

void CountryFieldBox::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (enabledState()) {
        e->accept();
        // A held key is accepted but activates the box only on its first press, so auto-repeat
        // cannot trigger the tap again and again. When the box is disabled, the key goes on to the
        // base class.
        if (!e->isAutoRepeat()) activate();
        return;
      }
      break;
    default:
      break;
  }
  QkPressable::keyPressEvent(e);
}

void CountryFieldBox::focusInEvent(QFocusEvent* e) {
  QkPressable::focusInEvent(e);
  syncFocus();
}

void CountryFieldBox::focusOutEvent(QFocusEvent* e) {
  QkPressable::focusOutEvent(e);
  syncFocus();
}

void CountryFieldBox::syncFocus() {
  // The ring needs both keyboard focus and the traditional highlight mode. The pointer is a
  // QPointer and turns null if the ring is destroyed first, hence the test.
  if (_ring) _ring->setRingVisible(hasFocus() && QkFocusHighlight::instance().traditional());
}

void CountryFieldBox::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!enabledState()) p.setOpacity(0.5);
  const bool hasMessage = !_spec.message.isEmpty();
  const double bw = hasMessage ? 1.5 : 1.0;
  // A pen is centred on its path, so the box is inset by half the pen width to keep the whole
  // stroke inside the widget: 0.5 for the normal border, 0.75 for the 1.5 border used with a
  // message.
  const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
  p.setPen(QPen(QColor::fromRgba(hasMessage ? t.textPrimary : t.borderStrong), bw));
  p.setBrush(QColor::fromRgba(t.surface));
  p.drawRoundedRect(box, 10, 10);

  const bool chosen = _spec.value && !_spec.value->isEmpty();
  const QkTextStyle style = QkText::ui(15);
  const double chevron = 16;
  // The text gets what is left after the 14 left margin, the 12 right margin, the 16 chevron and a
  // gap of 8. A box 200 wide leaves 150, and longer names are cut with an ellipsis.
  const QRectF textBox(14, 0, width() - 14 - 12 - chevron - 8, height());
  const QString text = QFontMetricsF(style.font).elidedText(shownText(), Qt::ElideRight, textBox.width());
  style.drawIn(p, textBox, text, QColor::fromRgba(chosen ? t.textPrimary : t.textSecondary),
               Qt::AlignLeft);
  qkDrawIcon(p, QRectF(width() - 12 - chevron, (height() - chevron) / 2, chevron, chevron), kChevronDown,
             chevron, QColor::fromRgba(t.textSecondary));
}

CountryField::CountryField(const CountryFieldSpec& spec, QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  _label = new QkFieldLabel(spec.label, nullptr, this);
  col->addWidget(_label);
  _box = new CountryFieldBox(spec, this);
  col->addWidget(_box);
  // Made even when there is no message, so setSpec() only has to fill and show it and the layout
  // never gains or loses a widget.
  _message = new QkFieldMessage(spec.message, QkSeverity::neutral, this);
  _message->setVisible(!spec.message.isEmpty());
  col->addWidget(_message);
}

void CountryField::setSpec(const CountryFieldSpec& spec) {
  _label->text()->setText(spec.label);
  _box->setSpec(spec);
  // With an empty message the old text stays in the hidden widget; only its visibility changes.
  if (!spec.message.isEmpty()) _message->setMessage(spec.message, QkSeverity::neutral);
  _message->setVisible(!spec.message.isEmpty());
}

// --- The list ----------------------------------------------------------

class CountryRow : public QkPressable {
 public:
  CountryRow(const QString& code, const QString& name, bool current, QWidget* parent)
      : QkPressable(parent), _code(code), _name(name), _current(current) {
    setObjectName(QStringLiteral("signup-country-") + code);
    setAccessibleName(name);
    // moveTo() works out scroll positions as index times kRowHeight, so each row must have exactly
    // this height, with no spacing between rows.
    setFixedHeight(int(CountryList::kRowHeight));
    setCursor(Qt::PointingHandCursor);
  }
  const QString& code() const { return _code; }
  bool isCurrent() const { return _current; }
  void setName(const QString& name) {
    _name = name;
    setAccessibleName(name);
    update();
  }
  // rebuild() and moveTo() call this for every row; the early return limits the repaint to rows
  // whose state really changes.
  void setHighlighted(bool on) {
    if (on == _highlighted) return;
    _highlighted = on;
    update();
  }
  bool highlighted() const { return _highlighted; }
  std::function<void(const QString&)> onPick;

 protected:
  void onTap() override {
    if (onPick) onPick(_code);
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isPressedDown() || isHovered()) p.fillRect(rect(), QColor::fromRgba(t.selectedRowOverlay()));
    p.fillRect(QRectF(0, 0, width(), 1), QColor::fromRgba(t.divider));
    const double check = 16;
    // Only the current country gives up room for the check mark, 16 plus a gap of 12. In a row 300
    // wide its name has 240, and other names have 268.
    const double right = _current ? check + 12 : 0;
    const QkTextStyle style = QkText::ui(15);
    const QRectF textBox(16, 0, width() - 32 - right, height());
    const QString text = QFontMetricsF(style.font).elidedText(_name, Qt::ElideRight, textBox.width());
    style.drawIn(p, textBox, text, QColor::fromRgba(t.textPrimary), Qt::AlignLeft);
    if (_current) {
      qkDrawIcon(p, QRectF(width() - 16 - check, (height() - check) / 2, check, check), QkGlyph::check,
                 check, QColor::fromRgba(t.accentText));
    }
    if (_highlighted) {
      QkFocusRing::paintRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), 8, 0,
                             QColor::fromRgba(t.accentText));
    }
  }

 private:
  QString _code;
  QString _name;
  bool _current;
  bool _highlighted = false;
};

namespace {

// The round search box: icon and the bare input.
class SearchBox : public QWidget {
 public:
  explicit SearchBox(QWidget* parent) : QWidget(parent) { setFixedHeight(44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(t.borderStrong), 1));
    p.setBrush(QColor::fromRgba(t.surface));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    qkDrawIcon(p, QRectF(12, (height() - 16) / 2.0, 16, 16), kSearch, 16,
               QColor::fromRgba(t.textSecondary));
  }
};

}  // namespace

CountryList::CountryList(const AppLocalizations& l10n, const CountryListSpec& spec, QWidget* parent)
    : QWidget(parent), _l10n(&l10n), _spec(spec) {
  setObjectName(QStringLiteral("signup-country-list"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 16, 20, 12);
  col->setSpacing(12);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  QkUiOptions bold;
  bold.weight = 700;
  _title = new QkTextView(spec.title, QkText::ui(17, bold), QkColorRole::textPrimary, this);
  _title->setMode(QkTextView::Mode::elide);
  header->addWidget(_title, 1);
  _cancel = new QkButton(spec.cancelLabel, QkButtonVariant::ghost, this);
  _cancel->setObjectName(QStringLiteral("signup-country-cancel"));
  // Closing with nullopt means nothing was chosen, and the close handler in pickCountry() then
  // leaves the form alone.
  _cancel->setOnPressed([this] { popOwnRoute(this, std::nullopt); });
  header->addWidget(_cancel);
  col->addLayout(header);

  auto* searchBox = new SearchBox(this);
  auto* searchRow = new QHBoxLayout(searchBox);
  // The left margin clears the icon that SearchBox paints itself: it starts at 12 and is 16 wide,
  // which leaves a gap of 10 before the text.
  searchRow->setContentsMargins(38, 0, 12, 0);
  _search = new QkBareLineEdit(searchBox);
  _search->setObjectName(QStringLiteral("signup-country-search"));
  _search->setTextStyle(QkText::ui(15));
  qkBareInput(_search, spec.searchHint, QkText::ui(15));
  _search->setAccessibleName(spec.searchHint);
  searchRow->addWidget(_search);
  // The keyboard focus stays in the search input while the user moves through the rows, so the
  // arrow and Enter keys are caught there by eventFilter().
  _search->installEventFilter(this);
  connect(_search, &QLineEdit::textChanged, this, [this] {
    // The index belongs to the old matches. It has to go before rebuild() replaces _shown, or it
    // would point at a different country.
    _highlight = -1;
    rebuild();
  });
  col->addWidget(searchBox);

  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  // Created without a parent; setWidget() below hands it to the scroll area, which then owns it
  // and, through it, the rows.
  _rowsHost = new QWidget();
  _rowsHost->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(_rowsHost);
  _rowsLayout = rows;
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (const QString& code : spec.codes) {
    auto* row = new CountryRow(code, l10n.countryName(code), spec.current && *spec.current == code,
                               _rowsHost);
    row->onPick = [this](const QString& c) { pick(c); };
    rows->addWidget(row);
    _rows.append(row);
  }
  // Takes up the spare height when a search leaves few rows, so they stay at the top. retext()
  // inserts rows from index 0 up, which keeps this stretch last.
  rows->addStretch(1);
  _scroll->setWidget(_rowsHost);
  // The list paints the panel; the scroll area and its rows stay clear.
  _rowsHost->setAutoFillBackground(false);
  _rowsHost->setAttribute(Qt::WA_NoSystemBackground);
  _scroll->setAutoFillBackground(false);
  col->addWidget(_scroll, 1);

  _empty = new QkTextView(spec.emptyText, QkText::ui(15), QkColorRole::textSecondary, this);
  _empty->setObjectName(QStringLiteral("signup-country-empty"));
  _empty->setAlignment(Qt::AlignHCenter);
  col->addWidget(_empty, 1, Qt::AlignCenter);
  // Fills _shown for the empty search and makes either the rows or the empty text visible; before
  // this call both are in the layout unhidden.
  rebuild();
  // Compares addresses, so being called with the catalogue the rows were built from does no work.
  qkBindTexts(this, [this](const AppLocalizations& l) {
    if (&l != _l10n) retext(l);
  });
}

void CountryList::retext(const AppLocalizations& l10n) {
  // Only the address is kept, so the catalogue must live as long as the list uses it: every later
  // search reads names through it.
  _l10n = &l10n;
  _spec.title = l10n.signupCountryLabel();
  _spec.searchHint = l10n.signupCountrySearchHint();
  _spec.emptyText = l10n.signupCountryNoMatch();
  _spec.cancelLabel = l10n.signupCountryCancel();
  _title->setText(_spec.title);
  _cancel->setLabel(_spec.cancelLabel);
  qkBareInput(_search, _spec.searchHint, QkText::ui(15));
  _search->setAccessibleName(_spec.searchHint);
  _empty->setText(_spec.emptyText);
  // The same rows under their new names, in the new names' order.
  _spec.codes = countryPickerCodes(l10n, _spec.codes);
  // The rows are found again by code, because the new order has nothing to do with the old.
  // removeWidget() only takes a row out of the layout; the widget, its parent and its onPick stay.
  QHash<QString, CountryRow*> byCode;
  for (CountryRow* r : _rows) {
    r->setName(l10n.countryName(r->code()));
    byCode.insert(r->code(), r);
    _rowsLayout->removeWidget(r);
  }
  _rows.clear();
  for (int i = 0; i < _spec.codes.size(); ++i) {
    CountryRow* r = byCode.value(_spec.codes[i]);
    if (!r) continue;
    _rowsLayout->insertWidget(i, r);
    _rows.append(r);
  }
  // Remembered as a code and not as an index, since the same country may move, say from 3 to 7,
  // under its new name. It must be read before rebuild() replaces _shown.
  const QString highlighted = _highlight >= 0 && _highlight < _shown.size() ? _shown[_highlight] : QString();
  _highlight = -1;
  rebuild();
  // Comes after rebuild(), which clears the highlights and scrolls to the top. If the search text
  // does not match the country's new name, the highlight is dropped.
  if (!highlighted.isEmpty() && _shown.contains(highlighted)) moveTo(int(_shown.indexOf(highlighted)));
}

QWidget* CountryList::rowFor(const QString& code) const {
  for (CountryRow* r : _rows) {
    // isHidden() tells whether the row itself was hidden by the filter. isVisible() would also be
    // false whenever the list around it is not on screen yet.
    if (r->code() == code && !r->isHidden()) return r;
  }
  return nullptr;
}

QWidget* CountryList::emptyView() const { return _empty; }

// Brings the rows in line with the search text. It clears the painted highlights but not
// _highlight, which the callers set to -1 beforehand.
void CountryList::rebuild() {
  _shown = shownCountryCodes(*_l10n, _spec.codes, _search->text());
  const QSet<QString> visible(_shown.begin(), _shown.end());
  for (CountryRow* r : _rows) {
    r->setVisible(visible.contains(r->code()));
    r->setHighlighted(false);
  }
  const bool none = _shown.isEmpty();
  _scroll->setVisible(!none);
  _empty->setVisible(none);
  // The scroll area's accessible name is the number of matches, for example "12".
  _scroll->setAccessibleName(QString::number(_shown.size()));
  _scroll->verticalScrollBar()->setValue(0);
}

void CountryList::moveTo(int target) {
  const int count = int(_shown.size());
  if (count == 0) return;
  // Clamping makes the keys stop at both ends instead of wrapping: with five matches, Down on
  // index 4 asks for 5 and stays at 4, and Up on 0 asks for -1 and stays at 0.
  _highlight = std::clamp(target, 0, count - 1);
  const QString code = _shown[_highlight];
  for (CountryRow* r : _rows) r->setHighlighted(r->code() == code && !r->isHidden());
  // Scroll without animation until the row is wholly visible.
  QScrollBar* bar = _scroll->verticalScrollBar();
  // Sizes the rows' host now, without waiting for a pending layout. The bar clamps values to its
  // range, and a range from before the last filter could cut the new position short.
  _rowsHost->adjustSize();
  // Hidden rows take no room, so the index among the shown codes gives the position. For index 10
  // in a view 400 high, top is 480 and bottom 528, and a bar at 0 moves to 128, just enough to
  // show the row.
  const int top = int(_highlight * kRowHeight);
  const int bottom = top + int(kRowHeight);
  const int view = _scroll->viewport()->height();
  if (top < bar->value()) {
    bar->setValue(top);
  } else if (bottom > bar->value() + view) {
    bar->setValue(bottom - view);
  }
}

void CountryList::pick(const QString& code) { popOwnRoute(this, QVariant(code)); }

bool CountryList::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _search) return QWidget::eventFilter(watched, event);
  const bool press = event->type() == QEvent::KeyPress;
  // Claim our keys ahead of any text-editing shortcut.
  if (!press && event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // With no match there is nothing to move to or pick, so the keys go to the input as usual. This
  // also keeps the _shown access below within bounds.
  if (_shown.isEmpty()) return false;
  switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      break;
    default:
      return false;
  }
  // Accepting the ShortcutOverride makes Qt send the key as an ordinary KeyPress instead of
  // running a shortcut; that press comes back through this filter and does the work.
  if (!press) {
    event->accept();
    return true;
  }
  if (key->key() == Qt::Key_Down) {
    moveTo(_highlight < 0 ? 0 : _highlight + 1);
  } else if (key->key() == Qt::Key_Up) {
    moveTo(_highlight < 0 ? 0 : _highlight - 1);
  } else {
    // Without a highlight Enter takes the first match, so typing part of a name and pressing Enter
    // is enough.
    pick(_shown[_highlight < 0 ? 0 : _highlight]);
  }
  return true;
}

void CountryList::paintEvent(QPaintEvent*) {
  // The dialog's own panel; in a sheet the route paints nothing behind us.
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(t.overlay));
  // pickCountry() sets the property after the constructor has run, so it is read at each paint and
  // not stored. For a sheet the rectangle is extended downwards by the radius: at a height of 600
  // it ends at 622, and the bottom curves fall outside the widget and are clipped away.
  const double radius = property("qkSheet").toBool() ? 22 : 16;
  QPainterPath path;
  if (property("qkSheet").toBool()) {
    // Top corners rounded only.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, radius), radius, radius);
  } else {
    path.addRoundedRect(QRectF(rect()), radius, radius);
  }
  p.drawPath(path);
}

QkRoute* pickCountry(QWidget* context, const AppLocalizations& l10n, bool wide,
                     const QStringList& offered, const std::optional<QString>& current,
                     std::function<void(const QString&)> onPicked) {
  CountryListSpec spec{countryPickerCodes(l10n, offered), current,
                       l10n.signupCountryLabel(),          l10n.signupCountrySearchHint(),
                       l10n.signupCountryNoMatch(),        l10n.signupCountryCancel()};
  // The builders capture the address, not a copy, and the list goes on using it, so l10n has to
  // outlive the open list.
  const AppLocalizations* catalogue = &l10n;
  // Shared with the builders so the list they create can be reached from here. The QPointer is
  // null until a builder has run and again once the list is destroyed, which is why it is tested
  // before the focus is set.
  auto list = std::make_shared<QPointer<CountryList>>();
  QkRoute* route = nullptr;
  if (wide) {
    route = showQkDialog(context, [spec, catalogue, list](QWidget* parent) {
      auto* l = new CountryList(*catalogue, spec, parent);
      l->setFixedSize(420, 560);
      *list = l;
      return l;
    });
  } else {
    QWidget* window = context->window();
    const int height = int(window->height() * 0.9);
    QkSheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    // The list paints its own panel with rounded top corners; a coloured sheet behind it would
    // show in those corners.
    options.backgroundColor = QColor(Qt::transparent);
    route = showQkSheet(
        context,
        [spec, catalogue, height, list](QWidget* parent) {
          auto* l = new CountryList(*catalogue, spec, parent);
          l->setProperty("qkSheet", true);
          l->setFixedHeight(height);
          *list = l;
          return l;
        },
        options);
  }
  // The search takes the keyboard as soon as the list opens.
  if (*list) (*list)->searchInput()->setFocus(Qt::OtherFocusReason);
  QPointer<QWidget> alive(context);
  route->onClosed([alive, onPicked = std::move(onPicked)](std::optional<QVariant> result) {
    // Nothing is reported when the form's widget is gone, when the route closed without a result,
    // as Cancel does, or when the caller gave no callback.
    if (!alive || !result || !onPicked) return;
    const QString code = result->toString();
    if (!code.isEmpty()) onPicked(code);
  });
  return route;
}

}  // namespace qk
