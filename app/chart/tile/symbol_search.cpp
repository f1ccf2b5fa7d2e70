/*
 * Filters symbols by a typed query and lets the user pick one by mouse, keyboard or assistive
 * technology's view of the same rows. A change of the text resets the selection and runs the
 * refresh, which stores the matches, sizes the list or shows the empty state, and fits the panel.
 * The list widget holds no data of its own: it paints and hit-tests the panel's results by row
 * index. An event filter takes the navigation keys before the field sees them. Picking and closing
 * only run the caller's callbacks; the panel does not remove itself.
 */
#include "chart/tile/symbol_search.h"
#include "qk_ui/components/qk_text_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "chart/tile/chart_bar_plan.h"
#include "l10n/texts_at.h"
#include "core/outside_text.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_key_cap.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

// Painting, hit-testing, scrolling and the accessible rectangles all turn a row index into pixels
// with this one height, so rows cannot differ in height without changing all of them.
constexpr int kRowHeight = 36;
constexpr int kMaxRows = 7;
constexpr char32_t kSearchGlyph = 0xF4AD;  // search
const char* const kListMarker = "qkSymbolSearchList";

QString lower(const std::string& s) { return QString::fromStdString(s).toLower(); }

// Declared ahead because the list's constructor installs it, while its body needs the complete
// list class.
QAccessibleInterface* searchAccessibleFactory(const QString&, QObject* object);

}  // namespace

// One pass sorts the symbols into three groups, so a symbol appears once, under its best match,
// and list order holds within a group. For "usd", the list EURUSD, USDJPY comes out as USDJPY,
// EURUSD.
std::vector<v0::SymbolBrief> matchSymbols(const QString& query, const std::vector<v0::SymbolBrief>& symbols) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return symbols;
  std::vector<v0::SymbolBrief> first, second, third;
  for (const auto& s : symbols) {
    const QString name = lower(s.name());
    if (name.startsWith(q)) first.push_back(s);
    else if (name.contains(q)) second.push_back(s);
    else if (lower(s.description()).contains(q)) third.push_back(s);
  }
  first.insert(first.end(), second.begin(), second.end());
  first.insert(first.end(), third.begin(), third.end());
  return first;
}

std::optional<QString> typedLetter(const QKeyEvent* event) {
  // Auto-repeat is refused, so holding a key down yields a single letter.
  if (!event || event->type() != QEvent::KeyPress || event->isAutoRepeat()) return std::nullopt;
  // Shift is left out of this mask on purpose of the result: a capital is still a typed letter.
  if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return std::nullopt;
  QString text = event->text();
  if (text.isEmpty()) {
    // The label of the logical key: letters are named by their capital.
    text = QKeySequence(event->key()).toString();
    // A key known only by its label gives "A", which becomes "a". Longer labels such as "F1" keep
    // their length and fail the size test below.
    if (text.size() == 1) text = text.toLower();
  }
  if (text.size() != 1) return std::nullopt;
  // Only this copy is lowered for the range test; the returned text keeps its case, so "E" comes
  // back as "E".
  const QChar c = text.at(0).toLower();
  if (c < QLatin1Char('a') || c > QLatin1Char('z')) return std::nullopt;
  return text;
}

// The result rows, each exactly 36 high.
class SymbolSearchList : public QWidget {
 public:
  // Created without a parent; the scroll area takes ownership when the panel hands the list over.
  explicit SymbolSearchList(SymbolSearch* owner) : QWidget(nullptr), _owner(owner) {
    static const bool installed = (QAccessible::installFactory(searchAccessibleFactory), true);
    (void)installed;
    setProperty(kListMarker, true);
    setObjectName(QStringLiteral("symbol-search-results"));
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
  }
  SymbolSearch* owner() const { return _owner; }
  // Has to follow every change of the results. The repaint is requested separately because two
  // queries with the same number of matches leave the height, and so the geometry, unchanged.
  void relayout() {
    setFixedHeight(int(_owner->_results.size()) * kRowHeight);
    update();
  }

 protected:
  // A press of any mouse button picks at once, without waiting for the release. At y = 80 the row
  // is 80 / 36 = 2; the upper bound is checked because the widget can be taller than its rows.
  void mousePressEvent(QMouseEvent* e) override {
    const int row = int(e->position().y()) / kRowHeight;
    if (row >= 0 && row < int(_owner->_results.size())) {
      const QString name = QString::fromStdString(_owner->_results[size_t(row)].name());
      if (_owner->_onPick) _owner->_onPick(name);
    }
  }
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& qk = QkStyleContext::qk(this);
    const QkTextStyle nameStyle = QkText::ui(13.5, {.weight = 600});
    const QkTextStyle descStyle = QkText::ui(12);
    const int selected = _owner->selectedIndex();
    // Only rows that touch the exposed area are drawn: an area from y = 40 to 100 covers rows 1 to
    // 2. The clamps keep both ends inside the results.
    const int from = std::max(0, e->rect().top() / kRowHeight);
    const int to = std::min(int(_owner->_results.size()) - 1, e->rect().bottom() / kRowHeight);
    for (int i = from; i <= to; ++i) {
      const auto& s = _owner->_results[size_t(i)];
      const QRectF row(0, i * kRowHeight, width(), kRowHeight);
      if (i == selected) {
        p.fillRect(row, QColor::fromRgba(qk.selectedRowOverlay()));
        p.fillRect(QRectF(0, row.top(), 2, kRowHeight), QColor::fromRgba(qk.accentText));
      }
      const QString name = neutralisedBidi(QString::fromStdString(s.name()));
      // Measured on the same neutralised string that is drawn, so the description starts right
      // after the visible name.
      const double nameW = nameStyle.width(name);
      const double x = 10;
      nameStyle.drawIn(p, QRectF(x, row.top(), nameW + 1, kRowHeight), name, QColor::fromRgba(qk.textPrimary),
                       Qt::AlignLeft);
      const double dx = x + nameW + 10;
      // What remains for the description after a right margin of 12. With a width of 358 and a
      // name 60 wide, dx is 80 and the room is 266; a name that fills the row leaves none and the
      // description is dropped.
      const double room = width() - 12 - dx;
      if (room > 0 && !s.description().empty()) {
        const QString d = QString::fromStdString(s.description());
        QFontMetricsF fm(descStyle.font);
        descStyle.drawIn(p, QRectF(dx, row.top(), room, kRowHeight), fm.elidedText(d, Qt::ElideRight, room),
                         QColor::fromRgba(qk.textSecondary), Qt::AlignLeft);
      }
    }
  }

 private:
  SymbolSearch* _owner;
};

namespace {

// One result row for assistive technology: a button labelled with the name,
// or "name, description", selected while it is the selected row.
class SearchRowAccessible : public QAccessibleInterface {
 public:
  SearchRowAccessible(SymbolSearchList* list, SymbolSearch* owner, int index)
      : _list(list), _owner(owner), _index(index) {}
  // A row interface stands for a position, not for a symbol. It stays registered when a new query
  // shortens the results, so its index can lie past the end and has to be checked before each use.
  bool isValid() const override { return _list && _owner && _index < int(_owner->results().size()); }
  // Rows are painted, not widgets, so there is no object to return.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_list.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    const auto& s = _owner->results()[size_t(_index)];
    QString label = neutralisedBidi(QString::fromStdString(s.name()));
    if (!s.description().empty()) label += QStringLiteral(", ") + QString::fromStdString(s.description());
    return label;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!_list) return {};
    // The list itself moves inside the viewport when scrolled, so mapping from its origin already
    // includes the scroll offset. Row 3 starts 108 below that origin.
    return QRect(_list->mapToGlobal(QPoint(0, _index * kRowHeight)), QSize(_list->width(), kRowHeight));
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State st;
    st.selectable = true;
    st.selected = isValid() && _owner->selectedIndex() == _index;
    st.invisible = !_list || !_list->isVisible();
    return st;
  }

 private:
  // Guarded pointers, because assistive technology may still query the interface after the widgets
  // are gone.
  QPointer<SymbolSearchList> _list;
  QPointer<SymbolSearch> _owner;
  int _index;
};

// Builds row interfaces on demand and keeps their ids by index, so repeated queries for one row
// return the same interface.
class SearchListAccessible : public QAccessibleWidget {
 public:
  SearchListAccessible(QWidget* list, SymbolSearch* owner)
      : QAccessibleWidget(list, QAccessible::List), _owner(owner) {}
  ~SearchListAccessible() override {
    // Registered interfaces belong to Qt's accessibility cache and do not go away with this hash,
    // so they are deleted by id.
    for (QAccessible::Id id : std::as_const(_rows)) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return _owner ? int(_owner->results().size()) : 0; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    auto it = _rows.find(index);
    if (it == _rows.end())
      it = _rows.insert(index, QAccessible::registerAccessibleInterface(new SearchRowAccessible(
                                   static_cast<SymbolSearchList*>(widget()), _owner, index)));
    return QAccessible::accessibleInterface(*it);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // An interface kept from a longer result list is still found here, but reports -1 once its
    // index is out of range.
    for (auto it = _rows.cbegin(); it != _rows.cend(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key() < childCount() ? it.key() : -1;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    if (!widget()->rect().contains(local)) return nullptr;
    // Converts the list's own y to a row; child() turns an index past the results into null.
    return child(local.y() / kRowHeight);
  }

 private:
  QPointer<SymbolSearch> _owner;
  // Mutable because the const child() fills it on first request.
  mutable QHash<int, QAccessible::Id> _rows;
};

QAccessibleInterface* searchAccessibleFactory(const QString&, QObject* object) {
  // Marked by a property: the factory is asked about every object, and only
  // the meta-object system is safe to ask about any of them.
  if (!object || !object->isWidgetType() || !object->property(kListMarker).isValid()) return nullptr;
  // The list class declares no meta-object of its own, so qobject_cast cannot identify it. This
  // cast rests on the marker alone, which therefore must not be set on another kind of widget.
  auto* list = static_cast<SymbolSearchList*>(object);
  return new SearchListAccessible(list, list->owner());
}

}  // namespace

SymbolSearch::SymbolSearch(std::vector<v0::SymbolBrief> symbols, std::function<void(const QString&)> onPick,
                           std::function<void()> onClose, const QString& initialText, QWidget* parent)
    : QWidget(parent), _symbols(std::move(symbols)), _onPick(std::move(onPick)), _onClose(std::move(onClose)) {
  setObjectName(QStringLiteral("symbol-search"));
  setFixedWidth(360);
  setAttribute(Qt::WA_StyledBackground, false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);

  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(12, 10, 8, 8);
  searchRow->setSpacing(4);
  _fieldBox = new QWidget(this);
  _fieldBox->setObjectName(QStringLiteral("symbol-search-box"));
  _fieldBox->setFixedHeight(34);
  auto* inField = new QHBoxLayout(_fieldBox);
  // Leaves 32 on the left for the search glyph that the event filter paints: 10 of inset, 14 of
  // glyph and 8 of gap.
  inField->setContentsMargins(10 + 14 + 8, 0, 10, 0);
  _field = new QkBareLineEdit(_fieldBox);
  _field->setObjectName(QStringLiteral("symbol-search-field"));
  _field->setTextStyle(QkText::ui(13.5));
  // Set before the text signal is connected, since a refresh at this point would reach for a list
  // that does not exist yet. The refresh at the end of the constructor applies the initial query.
  _field->setText(initialText);
  _field->setCursorPosition(int(initialText.size()));
  _field->installEventFilter(this);
  inField->addWidget(_field);
  _fieldBox->installEventFilter(this);
  searchRow->addWidget(_fieldBox, 1);
  _closeButton = new QkIconButton(QkGlyph::close, QString(), this);
  _closeButton->setObjectName(QStringLiteral("symbol-search-close"));
  _closeButton->setIconSize(16);
  _closeButton->setFixedSize(28, 28);
  _closeButton->setOnPressed([this] {
    if (_onClose) _onClose();
  });
  searchRow->addWidget(_closeButton);
  column->addLayout(searchRow);

  // The shared object name and the direct parent are how relabel() finds these lines to colour
  // them.
  auto line = [this] {
    auto* l = new QWidget(this);
    l->setFixedHeight(1);
    l->setObjectName(QStringLiteral("symbol-search-line"));
    return l;
  };
  column->addWidget(line());

  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setWidgetResizable(true);
  _rows = new SymbolSearchList(this);
  _scroll->setWidget(_rows);
  // Has to come after setWidget(), which turns background filling on for the widget it receives.
  // With it off, the panel's own rounded background shows through.
  _rows->setAutoFillBackground(false);
  _scroll->viewport()->setAutoFillBackground(false);
  _rows->setAutoFillBackground(false);
  column->addWidget(_scroll);

  _none = new QWidget(this);
  _none->setObjectName(QStringLiteral("symbol-search-none"));
  new QVBoxLayout(_none);
  _none->layout()->setContentsMargins(14, 16, 14, 16);
  column->addWidget(_none);

  column->addWidget(line());
  _footer = new QWidget(this);
  auto* foot = new QHBoxLayout(_footer);
  foot->setContentsMargins(12, 8, 12, 8);
  foot->setSpacing(8);
  foot->addWidget(new QkKeyCap(QStringLiteral("Enter"), false, _footer));
  _footerText = new QLabel(_footer);
  _footerText->setTextFormat(Qt::PlainText);
  _footerText->setFont(QkText::ui(11.5).font);
  foot->addWidget(_footerText, 1);
  column->addWidget(_footer);

  connect(_field, &QLineEdit::textChanged, this, [this] {
    // An index kept from the previous query would point at a different symbol, so the selection
    // and the scroll position return to the first row.
    _selected = 0;
    refresh();
    _scroll->verticalScrollBar()->setValue(0);
  });
  connect(_field, &QLineEdit::returnPressed, this, [this] { pickSelected(); });
  qkFollowTexts(this, [this] { relabel(); });
  qkOnThemeChange(this, [this] { relabel(); });
  // Touches the close button, field, footer and list, so it can run only once they have all been
  // built.
  relabel();
  refresh();
  // The field takes the focus after the first frame.
  QTimer::singleShot(0, _field, [f = QPointer<QkBareLineEdit>(_field)] {
    if (f) f->setFocus(Qt::OtherFocusReason);
  });
}

QString SymbolSearch::text() const { return _field->text(); }

// Limits the stored index on reading instead of trusting it: a stored 5 with three results gives
// 2.
int SymbolSearch::selectedIndex() const {
  if (_results.empty()) return 0;
  return std::clamp(_selected, 0, int(_results.size()) - 1);
}

// Tells two empty states apart: no symbols to search at all, and symbols of which none match the
// trimmed query.
QString SymbolSearch::noneText() const {
  if (!_results.empty()) return {};
  const AppLocalizations& l = textsAt(this);
  if (_symbols.empty()) return l.chartNoSymbolsYet();
  return l.chartNoSymbolMatches(_field->text().trimmed());
}

// Runs for language and theme changes alike, because texts and colours are set together here. It
// ends in a refresh so that the empty state's words and colours are renewed too.
void SymbolSearch::relabel() {
  const AppLocalizations& l = textsAt(this);
  const auto& qk = QkStyleContext::qk(this);
  setAccessibleName(l.chartFindSymbol());
  const QString closeLabel = l.chartCloseSearch();
  _closeButton->setSemanticLabel(closeLabel);
  _closeButton->setToolTip(closeLabel);
  QkTextStyle hint = QkText::ui(13.5);
  hint.color = qk.textSecondary;
  _field->setHint(l.chartTypeSymbol(), hint);
  _footerText->setText(l.chartSearchFooter());
  QPalette pal = _footerText->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgba(qk.textSecondary));
  _footerText->setPalette(pal);
  for (auto* l : findChildren<QWidget*>(QStringLiteral("symbol-search-line"), Qt::FindDirectChildrenOnly)) {
    l->setAutoFillBackground(true);
    // A copy of the palette is changed and set back, which leaves the line's other colour roles as
    // they were.
    QPalette lp = l->palette();
    lp.setColor(QPalette::Window, QColor::fromRgba(qk.divider));
    l->setPalette(lp);
  }
  refresh();
}

// The only place that assigns the results. List height and visibility are derived from them here,
// so a new source of change should go through this method.
void SymbolSearch::refresh() {
  _results = matchSymbols(_field->text(), _symbols);
  const bool any = !_results.empty();
  _scroll->setVisible(any);
  _none->setVisible(!any);
  if (any) {
    _rows->relayout();
    // Three matches give a height of 108; twenty stop at 7 * 36 = 252 and the rest scrolls.
    _scroll->setFixedHeight(std::min<int>(int(_results.size()), kMaxRows) * kRowHeight);
  } else {
    // Made once; the words follow the query.
    const auto& qk = QkStyleContext::qk(this);
    QkTextStyle style = QkText::ui(13);
    style.color = qk.textSecondary;
    // Created even when the tip view is shown instead, because the visibility call at the end of
    // this branch uses it without a check.
    if (!_noneLabel) {
      _noneLabel = new QLabel(_none);
      _noneLabel->setObjectName(QStringLiteral("symbol-search-none-text"));
      _noneLabel->setTextFormat(Qt::PlainText);  // the query shows as typed
      _noneLabel->setWordWrap(true);
      _none->layout()->addWidget(_noneLabel);
    }
    // The symbols are set only in the constructor, so a panel stays on one side of this choice for
    // its whole life.
    if (_symbols.empty()) {
      // Made once; a language change sets its texts anew.
      const QString tip = textsAt(this).chartPricesNotLoaded();
      if (!_noneTip) {
        _noneTip = new TextWithTip(noneText(), noneText(), tip, _none);
        static_cast<QVBoxLayout*>(_none->layout())->insertWidget(0, _noneTip);
      } else if (_noneTip->textView()->plainText() != noneText() || _noneTipText != tip) {
        _noneTip->textView()->setText(noneText());
        _noneTip->tip()->setTexts(noneText(), tip);
      }
      // Remembered for the comparison above, which skips setting the texts again when neither
      // words nor tip changed.
      _noneTipText = tip;
      _noneTip->setStyle(style);
    } else {
      _noneLabel->setFont(style.font);
      QPalette pal = _noneLabel->palette();
      pal.setColor(QPalette::WindowText, QColor::fromRgba(qk.textSecondary));
      _noneLabel->setPalette(pal);
      _noneLabel->setText(noneText());
    }
    if (_noneTip) _noneTip->setVisible(_symbols.empty());
    _noneLabel->setVisible(!_symbols.empty());
  }
  // Comes last, as the panel's height depends on which parts are now visible and how tall the list
  // is.
  adjustSize();
}

void SymbolSearch::typeText(const QString& text) {
  if (text.isEmpty()) return;
  // insert() works at the cursor, so the cursor goes to the end first. The insertion then triggers
  // the same text signal as typing in the field.
  _field->setCursorPosition(int(_field->text().size()));
  _field->insert(text);
}

void SymbolSearch::moveSelection(int by) {
  if (_results.empty()) return;
  // Stops at the ends without wrapping: Up on row 0 stays there. Starting from the limited index
  // keeps a stale stored value from swallowing key presses.
  _selected = std::clamp(selectedIndex() + by, 0, int(_results.size()) - 1);
  _rows->update();
  scrollToSelected();
}

// Scrolls by the least amount that shows the whole row. With a view of 252 at the top, row 7 ends
// at 288, so the bar moves to 36. It reads the stored index directly, so the caller must have
// limited it first.
void SymbolSearch::scrollToSelected() {
  QScrollBar* bar = _scroll->verticalScrollBar();
  const int top = _selected * kRowHeight, bottom = top + kRowHeight;
  const int viewH = _scroll->viewport()->height();
  if (top < bar->value()) bar->setValue(top);
  else if (bottom > bar->value() + viewH) bar->setValue(bottom - viewH);
}

void SymbolSearch::pickSelected() {
  if (_results.empty()) return;
  if (_onPick) _onPick(QString::fromStdString(_results[size_t(selectedIndex())].name()));
}

// Returns true when the key is used up, even if nothing could move or be picked, so such a key
// never reaches the line edit or the parent's handling.
bool SymbolSearch::handleKey(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Down: moveSelection(1); return true;
    case Qt::Key_Up: moveSelection(-1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: pickSelected(); return true;
    case Qt::Key_Escape:
      if (_onClose) _onClose();
      return true;
    default: return false;
  }
}

bool SymbolSearch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field) {
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event))) return true;
    // The box's border depends on the field's focus, yet the box gets no focus event itself, so it
    // is repainted from here. The event still goes on to the field.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) _fieldBox->update();
  }
  if (watched == _fieldBox && event->type() == QEvent::Paint) {
    QPainter p(_fieldBox);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& qk = QkStyleContext::qk(this);
    const bool focused = _field->hasFocus();
    // The inset is half of the 3-wide glow pen, which keeps the glow inside the widget instead of
    // cutting it at the edge.
    const QRectF box = QRectF(_fieldBox->rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (focused) {
      QColor glow = QColor::fromRgba(qk.accentText);
      glow.setAlphaF(0.22);
      p.setPen(QPen(glow, 3));
      p.drawRoundedRect(box, 8, 8);
    }
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, QColor::fromRgba(qk.surfaceRaised));
    p.setPen(QPen(QColor::fromRgba(focused ? qk.accentText : qk.borderStrong), focused ? 1.5 : 1));
    p.drawPath(path);
    qkDrawIcon(p, QRectF(10, 0, 14, _fieldBox->height()), kSearchGlyph, 14, QColor::fromRgba(qk.textSecondary));
    // The box is fully painted at this point, so its own paint handler is skipped.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Serves key events that reach the panel itself rather than the field, with the same navigation
// keys.
void SymbolSearch::keyPressEvent(QKeyEvent* e) {
  if (!handleKey(e)) QWidget::keyPressEvent(e);
}

void SymbolSearch::changeEvent(QEvent* e) { QWidget::changeEvent(e); }

void SymbolSearch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& qk = QkStyleContext::qk(this);
  QPainterPath path;
  // Moving in by half a pixel centres the 1-wide border on whole pixels.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, QColor::fromRgba(qk.overlay));
  p.setPen(QPen(QColor::fromRgba(qk.divider), 1));
  p.drawPath(path);
}

}  // namespace qk
