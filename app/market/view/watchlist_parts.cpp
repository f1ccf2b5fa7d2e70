/*
 * Small widgets for the watchlist: a star, a search field, a section header, a message and two
 * status labels. Most of them paint themselves with the colours of the theme in force. The search
 * field keeps no search logic: it reports typing, submitting and clearing through the callbacks in
 * its inputs, and _sync decides which trailing control is shown. The two status labels watch
 * observables they do not own and show or hide themselves when a value changes.
 */
#include "market/view/watchlist_parts.h"
#include "l10n/texts_at.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "market/view/market_icons.h"
#include "market/view/market_accessibility.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_key_cap.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

// ---- star ----

WatchlistStar::WatchlistStar(bool filled, double size, QColor color, QWidget* parent)
    : QWidget(parent), _filled(filled), _size(size), _color(color) {
  setFixedSize(int(size), int(size));
}

void WatchlistStar::set(bool filled, QColor color) {
  // Nothing changed, so no repaint is asked for.
  if (filled == _filled && color == _color) return;
  _filled = filled;
  _color = color;
  update();
}

QPainterPath WatchlistStar::path(const QRectF& box) {
  const double outer = box.width() / 2;
  const double inner = outer * 0.42;
  const QPointF centre(box.left() + box.width() / 2, box.top() + box.height() * 0.54);
  QPainterPath path;
  for (int i = 0; i < 10; ++i) {
    const double a = i * M_PI / 5 - M_PI / 2;
    const double r = i % 2 == 0 ? outer : inner;
    const QPointF pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
    if (i == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  path.closeSubpath();
  return path;
}

void WatchlistStar::paint(QPainter& p, const QRectF& box, bool filled, const QColor& color) {
  // Saved and restored, so a caller painting more with the same painter finds its pen, brush and
  // hints unchanged.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, lineWidth(box));
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  // The outline is drawn in both states, so a filled star covers the same outer shape as an empty
  // one.
  p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
  p.drawPath(path(box));
  p.restore();
}

void WatchlistStar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(0, 0, _size, _size), _filled, _color);
}

// ---- search field ----

namespace {

class ClearButton : public QkPressable {
 public:
  explicit ClearButton(QWidget* parent) : QkPressable(parent) {
    setObjectName(QStringLiteral("watchlist-search-clear"));
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> onClear;

 protected:
  void onTap() override {
    if (onClear) onClear();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(QkFonts::iconFont(13));
    p.setPen(QkStyleContext::color(this, QkColorRole::textSecondary));
    p.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&market_icons::clear, 1));
  }
};

}  // namespace

WatchlistSearchField::WatchlistSearchField(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setFixedHeight(32);
  _edit = new QkBareLineEdit(this);
  _edit->setObjectName(QStringLiteral("watchlist-search-field"));
  _edit->setTextStyle(QkText::ui(12.5));
  // Focus belongs to the inner edit, so the field has to watch the edit's events to learn when its
  // border and key cap must change.
  _edit->installEventFilter(this);
  auto* clear = new ClearButton(this);
  // The tap is only reported; the text in the edit is left to whoever handles the callback.
  clear->onClear = [this] {
    if (_in.cleared) _in.cleared();
  };
  qkBindTexts(clear, [clear](const AppLocalizations& l) { clear->setAccessibleName(l.mwClearSearch()); });
  _clear = clear;
  _cap = new QkKeyCap(QString(), false, this);
  // textChanged also fires when code sets the text, so the callback is not limited to typing. The
  // controls are brought up to date before it runs.
  connect(_edit, &QLineEdit::textChanged, this, [this](const QString& t) {
    _sync();
    if (_in.changed) _in.changed(t);
  });
  connect(_edit, &QLineEdit::returnPressed, this, [this] {
    if (_in.submitted) _in.submitted(_edit->text());
  });
  // Runs last because it ends in _sync, which needs the edit, the clear button and the key cap to
  // exist.
  setInputs(_in);
}

void WatchlistSearchField::setInputs(Inputs inputs) {
  _in = std::move(inputs);
  _edit->setHint(_in.hint, QkText::ui(12.5));
  _edit->setAccessibleName(_in.hint);
  _cap->setText(_in.keyCap);
  _sync();
}

void WatchlistSearchField::_sync() {
  // The clear button and the key cap share the right end and are never shown together. The button
  // wins when there is text or clearAlways is set; the cap also needs a text of its own and an
  // edit without focus.
  const bool clear = !_edit->text().isEmpty() || _in.clearAlways;
  _clear->setVisible(clear);
  _cap->setVisible(!clear && !_in.keyCap.isEmpty() && !_edit->hasFocus());
  // Showing or hiding a control changes the room for the edit but not the size of the field, so Qt
  // sends no resize event. The handler is called directly, and it must not use its argument, which
  // is null here.
  resizeEvent(nullptr);
  update();
}

bool WatchlistSearchField::eventFilter(QObject* watched, QEvent* e) {
  if (watched == _edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) _sync();
  // The event is only observed: the base class lets it through, so the edit still handles its own
  // focus.
  return QWidget::eventFilter(watched, e);
}

void WatchlistSearchField::resizeEvent(QResizeEvent*) {
  const int h = height();
  // Works inwards from the right edge. At 200 wide with the clear button, right starts at 190, the
  // button takes 166 to 190 and the edit gets 32 to 166. With neither control shown the edit
  // reaches 190.
  int right = width() - 10;
  // isHidden, not isVisible: the field lays out before it is first shown.
  if (!_clear->isHidden()) {
    _clear->setGeometry(right - 24, (h - 24) / 2, 24, 24);
    right -= 24;
  } else if (!_cap->isHidden()) {
    const QSize s = _cap->sizeHint();
    _cap->setGeometry(right - s.width(), (h - s.height()) / 2, s.width(), s.height());
    right -= s.width();
  }
  // Margin, icon and gap; the first two must match the box in which paintEvent draws the search
  // icon.
  const int left = 10 + 14 + 8;
  // In a very narrow field the width stops at 0 instead of going negative.
  _edit->setGeometry(left, 0, std::max(0, right - left), h);
}

void WatchlistSearchField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QkColorTokens& t = QkStyleContext::qk(this);
  const bool focus = _edit->hasFocus();
  const double w = focus ? 1.5 : 1;
  p.setPen(QPen(focus ? t.color(QkColorRole::accentText) : t.color(QkColorRole::borderStrong), w));
  p.setBrush(t.color(QkColorRole::surfaceRaised));
  // A pen is centred on its path, so the rectangle is moved in by half its width. The 1.5 pixel
  // focus border, moved in by 0.75, then stays inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 8, 8);
  p.setFont(QkFonts::iconFont(14));
  p.setPen(t.color(QkColorRole::textSecondary));
  p.drawText(QRectF(10, 0, 14, height()), Qt::AlignCenter, QString::fromUcs4(&market_icons::search, 1));
}

// ---- section header ----

WatchlistSectionHeader::WatchlistSectionHeader(const QString& title, double height, QWidget* parent)
    : QWidget(parent), _title(title) {
  setFixedHeight(int(height));
  setAccessibleName(title);
  installMarketAccessibility();
}

void WatchlistSectionHeader::setTitle(const QString& title) {
  if (title == _title) return;
  _title = title;
  // The title is painted, not held by a child label, so the accessible name has to be kept in step
  // by hand.
  setAccessibleName(title);
  update();
}

void WatchlistSectionHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QkColorTokens& t = QkStyleContext::qk(this);
  p.fillRect(rect(), t.color(QkColorRole::surfaceRaised));
  p.fillRect(QRectF(0, height() - 1, width(), 1), t.color(QkColorRole::divider));
  const QkTextStyle s = QkText::ui(11, {.weight = 600});
  // Leaves 16 pixels on the left and 12 on the right: 300 wide gives text room from 16 to 288, and
  // a longer title ends in an ellipsis.
  const QRectF box(16, 0, std::max(0, width() - 28), height());
  QFont f = s.font;
  const QString shown = QFontMetricsF(f).elidedText(_title, Qt::ElideRight, box.width());
  s.drawIn(p, box, shown, t.color(QkColorRole::textSecondary), Qt::AlignLeft);
}

// ---- message ----

WatchlistMessage::WatchlistMessage(const QString& text, double size, const QString& tip, QWidget* parent)
    : QWidget(parent), _text(text) {
  setObjectName(QStringLiteral("watchlist-message"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 20, 16, 20);
  // Exactly one of the two views is made, and the choice is settled here. setTexts fills whichever
  // exists, so a message made without a tip does not gain one later.
  if (tip.isEmpty()) {
    _plain = new QkTextView(text, QkText::ui(size), QkColorRole::textSecondary, this);
    _plain->setAlignment(Qt::AlignHCenter);
    col->addWidget(_plain);
  } else {
    _withTip = new TextWithTip(text, text, tip, this);
    _withTip->setStyle(QkText::ui(size, {.color = QkStyleContext::qk(this).role(QkColorRole::textSecondary)}));
    _withTip->setTextAlign(Qt::AlignHCenter);
    col->addWidget(_withTip, 0, Qt::AlignHCenter);
  }
  col->addStretch();
}

void WatchlistMessage::setTexts(const QString& text, const QString& tip) {
  _text = text;
  if (_plain) _plain->setText(text);
  if (_withTip) {
    _withTip->textView()->setText(text);
    _withTip->tip()->setTexts(text, tip);
  }
}

// ---- calm display ----

CalmDisplayLabel::CalmDisplayLabel(Observable<SessionStatePtr>& session, Observable<bool>& delayed, QWidget* parent)
    : QWidget(parent), _session(&session), _delayed(&delayed) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 0, 0);
  _tag = new QkTag({.text = QString(), .tone = QkTagTone::neutral, .height = 18, .textSize = 10.5}, this);
  _tag->setObjectName(QStringLiteral("calm-display-label"));
  row->addWidget(_tag);
  // The label reads both observables again through stored pointers on every sync, so they must
  // still exist whenever one runs.
  connect(&session, &ObservableBase::changed, this, [this] { _sync(); });
  connect(&delayed, &ObservableBase::changed, this, [this] { _sync(); });
  _rate = &DisplayRateScope::of(parent);
  connect(_rate, &ObservableBase::changed, this, [this] { _sync(); });
  qkBindTexts(this, [this](const AppLocalizations&) { _sync(); });
}

void CalmDisplayLabel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
}

// Shown only while the display rate is reduced, the session is connected and the prices are not
// delayed. A calm rate on a connected session shows the tag, and it goes away as soon as delayed
// turns true.
void CalmDisplayLabel::_sync() {
  const DisplayRate rate = _rate ? _rate->value() : DisplayRate::live;
  // The observable can hold a null session state, which counts as not connected.
  const bool connected = _session && _session->value() && _session->value()->is(SessionState::Kind::connected);
  const bool delayed = _delayed && _delayed->value();
  const bool show = rate != DisplayRate::live && connected && !delayed;
  // The wording is set on each sync that shows the tag, so a language change while it is hidden
  // needs no extra step.
  if (show) {
    const AppLocalizations& l = textsAt(this);
    _tag->setSpec({.text = rate == DisplayRate::calm ? l.mwCalmDisplay() : l.mwCalmerDisplay(),
                   .tone = QkTagTone::neutral, .height = 18, .textSize = 10.5});
  }
  _tag->setVisible(show);
  // The widget hides along with its tag, so its left margin takes no room in a surrounding layout.
  setVisible(show);
}

// ---- updating ----

UpdatingLabel::UpdatingLabel(Observable<int>& cachedCount, std::function<bool()> anyShown, QWidget* parent)
    : QWidget(parent), _count(&cachedCount), _anyShown(std::move(anyShown)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 0, 0);
  _tag = new QkTag({.text = textsAt(parent).mwUpdating(), .tone = QkTagTone::neutral, .height = 18,
                    .textSize = 10.5},
                   this);
  _tag->setObjectName(QStringLiteral("updating-label"));
  row->addWidget(_tag);
  qkBindTexts(this, [this](const AppLocalizations& l) {
    _tag->setSpec({.text = l.mwUpdating(), .tone = QkTagTone::neutral, .height = 18, .textSize = 10.5});
  });
  // Only the count announces its changes. anyShown is asked during a sync, so a change in its
  // answer alone is not seen until sync() is called again.
  connect(&cachedCount, &ObservableBase::changed, this, [this] { sync(); });
  sync();
}

void UpdatingLabel::sync() {
  // Both conditions must hold: a count of 3 with nothing shown keeps the label hidden, and so does
  // a missing callback.
  const bool show = _count && _count->value() > 0 && _anyShown && _anyShown();
  setVisible(show);
}

}  // namespace qk
