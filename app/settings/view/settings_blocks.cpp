/*
 * Builds the widgets that settings screens are put together from, and the coroutine that asks a
 * yes or no question in a dialog. The painted widgets look up their colours while painting, so a
 * repaint is enough to pick up new ones. Rows hand taps, keys and focus to SettingsTappable, while
 * the switch handles its own; both treat a tap as a call to a stored callback. Changed wording is
 * pushed in through the setTexts methods, which update the existing widgets and do not rebuild
 * them. For a question, showSettingsConfirm opens the panel, a button closes the panel's route
 * with a bool, and routeAnsweredTrue turns that into the awaited result.
 */
#include "settings/view/settings_blocks.h"

#include "l10n/texts_at.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>
#include <qcoro/qcorosignal.h>

#include "core/connection/async_limit.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

// Goes through fromRgba because the QColor constructor that takes a QRgb drops the alpha and makes
// the colour opaque.
QColor c(QRgb rgb) { return QColor::fromRgba(rgb); }

// One icon glyph in a fixed box, painted in a colour given at paint time.
class GlyphBox : public QWidget {
 public:
  // The colour comes as a function that is run on each paint with this widget, so the glyph keeps
  // no colour that could go stale.
  GlyphBox(char32_t glyph, double size, std::function<QRgb(const QWidget*)> color, QWidget* parent)
      : QWidget(parent), _glyph(glyph), _size(size), _color(std::move(color)) {
    // The box is 2 px larger than the glyph size: size 15 gives a 17 by 17 box.
    setFixedSize(int(size + 2), int(size + 2));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    qkDrawIcon(p, QRectF(rect()), _glyph, _size, c(_color(this)));
  }

 private:
  char32_t _glyph;
  double _size;
  std::function<QRgb(const QWidget*)> _color;
};

}  // namespace

QkTextStyle settingsUi(double size, int weight, std::optional<double> height) {
  QkUiOptions o;
  o.weight = weight;
  o.height = height;
  return QkText::ui(size, o);
}

// ---- SettingsTappable ----

SettingsTappable::SettingsTappable(QWidget* child, std::function<void()> action, double ringRadius,
                                   double ringGap, QWidget* parent)
    : QkPressable(parent), _child(child), _action(std::move(action)) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  if (_child) {
    l->addWidget(_child);
    // Mouse events skip the child and everything inside it, so a press anywhere on the content
    // lands on this widget. A control placed in the child therefore gets no clicks of its own.
    _child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  _ring = new QkFocusRing(this, ringRadius, ringGap);
  // The highlight mode belongs to one shared object and can change while this widget has focus, so
  // the ring must be worked out again then. Passing this as the context ends the connection with
  // the widget.
  connect(&QkFocusHighlight::instance(), &QkFocusHighlight::modeChanged, this, [this] { sync(); });
  sync();
}

// The setters for the action, the checked state and the enabled flag end in sync(), because focus
// policy, cursor and ring are derived from the state and would otherwise show the old one.
void SettingsTappable::setAction(std::function<void()> action) {
  _action = std::move(action);
  sync();
}
void SettingsTappable::setChecked(std::optional<bool> checked) {
  _checked = checked;
  sync();
}
void SettingsTappable::setTapEnabled(bool enabled) {
  _enabled = enabled;
  sync();
}
void SettingsTappable::setAccessibleLabel(const QString& label) { setAccessibleName(label); }

// Derives focus policy, cursor and ring from the current state. It can be called at any time once
// _ring exists, which is why the constructor calls it last.
void SettingsTappable::sync() {
  setFocusPolicy(active() ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(active() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
  // The ring needs all three: focus, an active widget, and the traditional highlight mode. Focus
  // alone does not draw it.
  _ring->setRingVisible(hasFocus() && active() && QkFocusHighlight::instance().traditional());
}

void SettingsTappable::onTap() {
  if (!active()) return;
  auto action = _action;  // the action may replace this widget's action
  action();
}

// Return, Enter and Space are taken only while the widget is active; otherwise they go on to the
// base class like any other key.
void SettingsTappable::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  if (active() && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space)) {
    activate();
    return;
  }
  QkPressable::keyPressEvent(e);
}

void SettingsTappable::focusInEvent(QFocusEvent* e) {
  QkPressable::focusInEvent(e);
  sync();
}
void SettingsTappable::focusOutEvent(QFocusEvent* e) {
  QkPressable::focusOutEvent(e);
  sync();
}

// ---- SettingsCard ----

SettingsCard::SettingsCard(QWidget* child, QMargins padding, QWidget* parent) : QWidget(parent) {
  _body = new QVBoxLayout(this);
  _body->setContentsMargins(padding);
  _body->setSpacing(0);
  if (child) _body->addWidget(child);
}

void SettingsCard::setSelectedLook(bool selected) {
  _selected = selected;
  update();
}

void SettingsCard::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The outline is centred on its path, so the rectangle is pulled in by half the pen width to
  // keep the stroke inside the widget. Selected, the pen is 1.5 and the inset 0.75; otherwise they
  // are 1 and 0.5. The layout margins do not depend on this, so selecting a card does not move its
  // content.
  const double bw = _selected ? 1.5 : 1.0;
  p.setPen(QPen(c(_selected ? t.accent : t.divider), bw));
  p.setBrush(c(_selected ? t.selectedCard() : t.surface));
  p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 12, 12);
}

// ---- SettingsNote ----

SettingsNote::SettingsNote(const Spec& spec, QWidget* parent) : QWidget(parent), _spec(spec) {
  if (!spec.key.isEmpty()) setObjectName(spec.key);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(12, 10, 12, 10);
  l->setSpacing(8);
  const QkSeverity severity = spec.severity;
  // The icon takes its colour from qkSeverityColor, while the text uses the role chosen below. The
  // severity is captured by value because the function runs on later paints.
  _icon = new GlyphBox(spec.icon.value_or(SettingsGlyph::about), 15,
                       [severity](const QWidget* w) { return qkSeverityColor(w, severity); }, this);
  l->addWidget(_icon, 0, Qt::AlignTop);
  _text = new QkTextView(this);
  QkTextStyle base = settingsUi(12.5, 400, 1.45);
  _text->setBaseStyle(base);
  QkColorRole role = severity == QkSeverity::danger    ? QkColorRole::sell
                     : severity == QkSeverity::warning ? QkColorRole::warning
                                                        : QkColorRole::textPrimary;
  _text->setColorRole(role);
  // Only the last occurrence of the emphasised words turns bold. With text "A then A" and emphasis
  // "A", at is 7 and the spans are "A then ", "A" and an empty rest. Missing, empty or unmatched
  // emphasis gives -1 and plain text.
  const int at = spec.emphasis && !spec.emphasis->isEmpty() ? int(spec.text.lastIndexOf(*spec.emphasis)) : -1;
  if (at >= 0) {
    QkTextStyle bold = settingsUi(12.5, 700, 1.45);
    _text->setSpans({QkSpan{spec.text.left(at), {}, {}, {}},
                     QkSpan{*spec.emphasis, bold, {}, {}},
                     QkSpan{spec.text.mid(at + spec.emphasis->size()), {}, {}, {}}});
  } else {
    _text->setText(spec.text);
  }
  l->addWidget(_text, 1);
  if (spec.tip) {
    _tip = new AppTip(spec.text, *spec.tip, this);
    l->addWidget(_tip, 0, Qt::AlignTop);
  }
  // The bold text is split into spans, so the accessible name is set from the whole sentence.
  setAccessibleName(spec.text);
}

// Updates a tip that was made in the constructor. A note built without one does not gain one here,
// and a null tip leaves the existing one as it was.
void SettingsNote::setTexts(const QString& text, const std::optional<QString>& tip) {
  setText(text);
  if (_tip && tip) {
    _spec.tip = tip;
    _tip->setTexts(text, *tip);
  }
}

void SettingsNote::setText(const QString& text) {
  _spec.text = text;
  // The emphasis was chosen for the old sentence, so it is dropped and the new text is shown in
  // one weight.
  _spec.emphasis.reset();
  _text->setText(text);
  setAccessibleName(text);
}

void SettingsNote::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c(t.divider), 1));
  p.setBrush(c(t.surfaceRaised));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- headings ----

SettingsPaneHeading::SettingsPaneHeading(const QString& title, const std::optional<QString>& tip,
                                         QWidget* parent)
    : QWidget(parent) {
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 20);
  l->setSpacing(6);
  _title = new QkTextView(title, settingsUi(17, 700), QkColorRole::textPrimary, this);
  _title->setMode(QkTextView::Mode::singleLine);
  _title->setAccessibleName(title);
  qkMarkHeading(_title);
  l->addWidget(_title);
  // The tip widget is made even when there is no tip text, and hidden. That lets setTexts bring a
  // tip in later without touching the layout.
  _tip = new AppTip(title, tip.value_or(QString()), this);
  _tip->setVisible(bool(tip));
  l->addWidget(_tip);
  l->addStretch(1);
}

void SettingsPaneHeading::setTexts(const QString& title, const std::optional<QString>& tip) {
  _title->setText(title);
  _title->setAccessibleName(title);
  if (tip) _tip->setTexts(title, *tip);
  // Without a tip the widget is only hidden; it keeps its former text until a later call supplies
  // a new one.
  _tip->setVisible(bool(tip));
}

SettingsGroupTitle::SettingsGroupTitle(const QString& text, const std::optional<QString>& tip,
                                       int paddingBelow, QWidget* parent)
    : QWidget(parent) {
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, paddingBelow);
  l->setSpacing(6);
  QkTextStyle style = settingsUi(12, 600);
  // Spacing is 3 percent of the 12 px size, so 0.36 px per letter. It is set both on the style and
  // on its font, and the two values must stay equal.
  style.letterSpacing = 12 * 0.03;
  style.font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
  _title = new QkTextView(text, style, QkColorRole::textSecondary, this);
  _title->setMode(QkTextView::Mode::singleLine);
  _title->setAccessibleName(text);
  qkMarkHeading(_title);
  l->addWidget(_title);
  // Unlike in the pane heading, a group title built without a tip has no tip widget at all.
  if (tip) l->addWidget(new AppTip(text, *tip, this));
  l->addStretch(1);
}

// ---- SettingsRadio ----

SettingsRadio::SettingsRadio(bool selected, double size, QWidget* parent)
    : QWidget(parent), _selected(selected), _size(size) {
  setFixedSize(int(size), int(size));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsRadio::setSelected(bool selected) {
  // An unchanged value causes no repaint, so callers may set the state as often as they like.
  if (_selected == selected) return;
  _selected = selected;
  update();
}

void SettingsRadio::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ring = c(_selected ? t.accentText : t.borderStrong);
  p.setPen(QPen(ring, 1.5));
  p.setBrush(Qt::NoBrush);
  // The circle is inset by half of the 1.5 pen so that its stroke is not cut at the widget's edge.
  p.drawEllipse(QRectF(0.75, 0.75, _size - 1.5, _size - 1.5));
  if (_selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    // The dot is half as wide as the control and centred. For a size of 20 its diameter is 10 and
    // it starts 5 px from the left and top.
    const double d = _size / 2;
    p.drawEllipse(QRectF((_size - d) / 2, (_size - d) / 2, d, d));
  }
}

// ---- SettingsRow ----

SettingsRow::SettingsRow(const Spec& spec, QWidget* parent) : QWidget(parent), _spec(spec) {
  // Made without a parent because its owner depends on the row: the outer layout takes it in a
  // plain row, the SettingsTappable in one that can be tapped.
  auto* inner = new QWidget;
  inner->setMinimumHeight(spec.minHeight);
  auto* l = new QHBoxLayout(inner);
  l->setContentsMargins(14, 10, 14, 10);
  l->setSpacing(12);
  if (spec.icon) {
    l->addWidget(new GlyphBox(*spec.icon, 20, [](const QWidget* w) { return QkStyleContext::qk(w).textPrimary; },
                              inner));
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  _label = new QkTextView(spec.label, QkText::ui(15), QkColorRole::textPrimary, inner);
  texts->addWidget(_label);
  if (spec.value || spec.tip) {
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    if (spec.value) {
      _value = new QkTextView(*spec.value, settingsUi(13, 400, 1.35), QkColorRole::textSecondary, inner);
      line->addWidget(_value, 1);
    }
    if (spec.tip) {
      _tip = new AppTip(spec.label, *spec.tip, inner);
      line->addWidget(_tip);
    }
    // With no value to fill the line, the stretch keeps the tip at the left, under the label.
    if (!spec.value) line->addStretch(1);
    texts->addLayout(line);
  }
  l->addLayout(texts, 1);
  if (spec.trailing) l->addWidget(spec.trailing);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The fade sits on the inner content, so it applies to both kinds of row below and leaves the
  // tappable's focus ring out.
  if (!spec.enabled) {
    auto* fade = new QGraphicsOpacityEffect(inner);
    fade->setOpacity(0.55);
    inner->setGraphicsEffect(fade);
  }
  // A row with neither an action nor a checked state is plain content and takes no focus. A
  // checked state alone is enough to get a tappable.
  if (!spec.action && !spec.checked) {
    outer->addWidget(inner);
    syncAccessible();
    return;
  }
  // From here the inner widget ignores the mouse, including the trailing widget: a click on that
  // counts as a click on the row.
  _tappable = new SettingsTappable(inner, spec.action, 0, -2, this);
  _tappable->setChecked(spec.checked);
  _tappable->setTapEnabled(spec.enabled);
  outer->addWidget(_tappable);
  syncAccessible();
}

// A tappable row is named on its tappable, by the accessible label or else the plain label,
// without the value. A plain row is named on itself with label and value joined, for example
// "Account, Demo"; its accessible label is used only when the row is disabled.
void SettingsRow::syncAccessible() {
  if (_tappable) {
    _tappable->setAccessibleLabel(_spec.accessibleLabel.value_or(_spec.label));
    return;
  }
  const QString joined = _spec.value ? _spec.label + QStringLiteral(", ") + *_spec.value : _spec.label;
  setAccessibleName(!_spec.enabled && _spec.accessibleLabel ? *_spec.accessibleLabel : joined);
}

// Reads only label, accessible label, value and tip from the given spec; icon, action, enabled
// state and the rest are ignored. The accessible label is replaced even by null, while value and
// tip change only if the row was built with them and new text is given.
void SettingsRow::setTexts(const Spec& texts) {
  _spec.label = texts.label;
  _spec.accessibleLabel = texts.accessibleLabel;
  _label->setText(texts.label);
  if (_value && texts.value) {
    _spec.value = texts.value;
    _value->setText(*texts.value);
  }
  if (_tip && texts.tip) {
    _spec.tip = texts.tip;
    _tip->setTexts(texts.label, *texts.tip);
  }
  syncAccessible();
}

// ---- SettingsListGroup ----

namespace {
// Having its own type is what lets syncDividers tell dividers from rows. There is no Q_OBJECT
// here, so that test is a dynamic_cast.
class GroupDivider : public QWidget {
 public:
  explicit GroupDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), c(QkStyleContext::qk(this).divider));
  }
};
}  // namespace

SettingsListGroup::SettingsListGroup(const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent) {
  auto* l = new QVBoxLayout(this);
  // The 1 px margin keeps the rows from covering the border painted around the group.
  l->setContentsMargins(1, 1, 1, 1);
  l->setSpacing(0);
  for (int i = 0; i < rows.size(); ++i) {
    if (i > 0) l->addWidget(new GroupDivider(this));
    l->addWidget(rows[i]);
  }
}

// Must be called after rows are shown or hidden, since the constructor puts in the dividers
// without looking at visibility.
void SettingsListGroup::syncDividers() {
  // A divider shows only between two rows that show.
  QLayout* l = layout();
  // Stays true once a shown row has been passed. With rows A, B, C and B hidden, the A-B divider
  // hides because its next row is hidden, and the B-C divider shows because A came before, leaving
  // one line between A and C. With A hidden, only the B-C divider shows.
  bool rowBefore = false;
  for (int i = 0; i < l->count(); ++i) {
    QWidget* w = l->itemAt(i)->widget();
    if (!w) continue;
    if (dynamic_cast<GroupDivider*>(w)) {
      QWidget* next = i + 1 < l->count() ? l->itemAt(i + 1)->widget() : nullptr;
      // A child that has not been shown yet also reports isHidden(). Only a row hidden by an
      // explicit call counts as hidden, so this gives the right result before the group is first
      // on screen.
      const bool nextShown = next && !(next->isHidden() && next->testAttribute(Qt::WA_WState_ExplicitShowHide));
      w->setVisible(rowBefore && nextShown);
      continue;
    }
    if (!(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))) rowBefore = true;
  }
}

void SettingsListGroup::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c(t.divider), 1));
  p.setBrush(c(t.surface));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---- SettingsSwitch ----

SettingsSwitch::SettingsSwitch(bool value, std::function<void(bool)> onChanged, const QString& label,
                               QWidget* parent)
    : QkPressable(parent), _value(value), _onChanged(std::move(onChanged)) {
  setAccessibleName(label);
  setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(_onChanged ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
  setFixedSize(sizeHint());
}

// Does not call the callback, so an owner can put a stored value back without starting another
// change.
void SettingsSwitch::setValue(bool value) {
  if (_value == value) return;
  _value = value;
  update();
}

void SettingsSwitch::setOnChanged(std::function<void(bool)> onChanged) {
  _onChanged = std::move(onChanged);
  // A switch waiting for its change keeps the focus it has.
  if (_onChanged || !hasFocus()) setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(_onChanged ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
  update();
}

void SettingsSwitch::onTap() {
  if (!_onChanged) return;
  // The switch flips at once and passes the new value on. An owner that cannot carry out the
  // change has to call setValue to turn it back.
  _value = !_value;
  update();
  // Called through a copy, because the callback may call setOnChanged and so replace the function
  // that is running.
  auto changed = _onChanged;
  changed(_value);
}

void SettingsSwitch::keyPressEvent(QKeyEvent* e) {
  // The keys are taken even when there is no callback, so they do not travel on to the base class.
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    activate();
    return;
  }
  QkPressable::keyPressEvent(e);
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!_onChanged) p.setOpacity(0.55);
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(c(_value ? t.accentText : t.borderStrong), 1));
  p.setBrush(c(_value ? t.accent : t.surfaceRaised));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // The knob keeps 3 px from the track on all sides. In a 40 by 24 widget the track is 38 by 22,
  // so d is 16; x is 4 when off and 39 - 3 - 16 = 20 when on.
  const double d = track.height() - 6;
  const double x = _value ? track.right() - 3 - d : track.left() + 3;
  p.setPen(Qt::NoPen);
  p.setBrush(c(_value ? t.onAccent : t.textSecondary));
  p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

// ---- dialogs ----

QCoro::Task<bool> routeAnsweredTrue(QkRoute* route) {
  // A null route counts as a "no", without waiting.
  if (!route) co_return false;
  // Empty means no answer yet, which differs from an answer of false. Both objects are shared
  // because the route's callbacks hold them too and may outlast this coroutine.
  auto answered = std::make_shared<std::optional<bool>>();
  auto signal = std::make_shared<AsyncSignal>();
  // Only a real bool that is true counts as yes. Closing without a result gives false, and so does
  // QVariant(1), although its toBool() is true.
  route->onClosed([answered, signal](std::optional<QVariant> result) {
    *answered = result && result->typeId() == QMetaType::Bool && result->toBool();
    signal->fire();
  });
  // A route destroyed without closing (its window went) is no answer; the
  // wait ends on a later turn, touching nothing of the route.
  QObject::connect(route, &QObject::destroyed, signal.get(), [answered, signal] {
    // A route that closed normally is destroyed afterwards as well; the answer it gave must not be
    // overwritten with false.
    if (answered->has_value()) return;
    *answered = false;
    signal->fire();
  });
  // An answer may already be there, and then there is nothing to wait for. After the wait only the
  // shared state is read, since the route may be gone.
  if (!answered->has_value()) co_await qCoro(signal.get(), &AsyncSignal::fired);
  co_return answered->value_or(false);
}

namespace {

// The panel of the shared confirmation dialog.
class SettingsConfirmPanel : public QWidget {
 public:
  SettingsConfirmPanel(std::function<SettingsConfirmTexts(const AppLocalizations&)> texts, QWidget* parent)
      : QWidget(parent) {
    // The words are looked up through the parent, and this first set also decides for good whether
    // the panel has a tip.
    const SettingsConfirmTexts now = texts(textsAt(parent));
    const QString& title = now.title;
    setObjectName(QStringLiteral("settings-confirm"));
    setFixedWidth(420);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(20, 18, 20, 16);
    l->setSpacing(0);
    auto* t = new QkTextView(title, settingsUi(15, 700), QkColorRole::textPrimary, this);
    qkMarkHeading(t);
    t->setObjectName(QStringLiteral("settings-confirm-title"));
    l->addWidget(t);
    l->addSpacing(8);
    auto* msg = new QHBoxLayout;
    msg->setSpacing(6);
    auto* message = new QkTextView(now.message, settingsUi(13, 400, 1.5), QkColorRole::textPrimary, this);
    message->setObjectName(QStringLiteral("settings-confirm-message"));
    msg->addWidget(message, 1);
    AppTip* tip = now.tip ? new AppTip(title, *now.tip, this) : nullptr;
    if (tip) msg->addWidget(tip, 0, Qt::AlignTop);
    l->addLayout(msg);
    l->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    // Starts with no label; its word comes from the text binding at the end of the constructor.
    auto* cancel = new QkButton(QString(), QkButtonVariant::secondary, this);
    cancel->setObjectName(QStringLiteral("confirm-cancel"));
    // The result has to be a QVariant holding a bool, as routeAnsweredTrue rejects other types.
    cancel->setOnPressed([this] { popOwnRoute(this, QVariant(false)); });
    auto* ok = new QkButton(now.confirmLabel, QkButtonVariant::primary, this);
    ok->setObjectName(QStringLiteral("confirm-ok"));
    ok->setOnPressed([this] { popOwnRoute(this, QVariant(true)); });
    row->addWidget(cancel);
    row->addWidget(ok);
    l->addLayout(row);
    setGraphicsEffect(new QkOverlayShadowEffect(this));
    // An open dialog follows a language change.
    qkBindTexts(this, [this, texts, t, message, tip, cancel, ok](const AppLocalizations& l) {
      // The texts function is kept by copy and run again for the new language, so it must not
      // refer to anything that can go away while the dialog is open. A tip is only reworded here,
      // not added or removed.
      const SettingsConfirmTexts words = texts(l);
      t->setText(words.title);
      message->setText(words.message);
      if (tip && words.tip) tip->setTexts(words.title, *words.tip);
      cancel->setLabel(l.settingsCancel());
      ok->setLabel(words.confirmLabel);
      setAccessibleName(words.title);
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c(t.divider), 1));
    p.setBrush(c(t.overlay));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }
};

}  // namespace

SettingsSubScreen::SettingsSubScreen(const QString& title, QWidget* body, std::function<void()> onBack,
                                     QWidget* parent)
    : QWidget(parent), _body(body) {
  setObjectName(QStringLiteral("settings-sub-screen"));
  // With no parent the texts are looked up from the screen itself.
  const AppLocalizations* l10n = &textsAt(parent ? parent : this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(4, 4, 16, 4);
  bar->setSpacing(4);
  _back = new QkIconButton(SettingsGlyph::back, l10n->settingsBack(), this);
  _back->setObjectName(QStringLiteral("settings-back"));
  _back->setFixedSize(48, 48);
  _back->setIconSize(24);
  _back->setOnPressed(std::move(onBack));
  bar->addWidget(_back);
  auto* heading = new QkTextView(title, settingsUi(20, 700), QkColorRole::textPrimary, this);
  heading->setObjectName(QStringLiteral("settings-sub-screen-title"));
  qkMarkHeading(heading);
  bar->addWidget(heading, 1);
  col->addLayout(bar);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("settings-sub-screen-scroll"));
  // The page follows the viewport's width and there is no horizontal bar, so the body has to fit
  // that width; it can grow only downwards.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* pl = new QVBoxLayout(page);
  pl->setContentsMargins(16, 8, 16, 24);
  pl->setSpacing(0);
  // The body moves into the scrolled page, which owns it from here on; _body is only a pointer to
  // it.
  body->setParent(page);
  pl->addWidget(body);
  // Takes up the spare height, so a short body stays at the top and is not stretched.
  pl->addStretch(1);
  scroll->setWidget(page);
  col->addWidget(scroll, 1);
}

void SettingsSubScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), c(QkStyleContext::qk(this).bg));
}

// Completes with true only if the confirm button was pressed; cancelling, closing in another way
// or losing the window gives false. The context widget is used only to open the dialog, not after
// the wait.
QCoro::Task<bool> showSettingsConfirm(QWidget* context,
                                      std::function<SettingsConfirmTexts(const AppLocalizations&)> texts) {
  QkRoute* route = showQkDialog(context, [texts = std::move(texts)](QWidget* parent) -> QWidget* {
    return new SettingsConfirmPanel(texts, parent);
  });
  // A QCoro task starts running when it is called, so the route's callbacks are in place before
  // this coroutine suspends.
  auto waiting = routeAnsweredTrue(route);
  co_return co_await std::move(waiting);
}

}  // namespace qk
