/*
 * Builds two composite fields, a labelled text field and a number field between two step buttons,
 * each around a bare line edit inside a box. The line edit holds the typed text, while _spec keeps
 * the callbacks and the state that later calls change. The constructors create the parts first and
 * then run the methods that later updates also use (setMessage, syncObscured, setEnabledState),
 * because these need their widgets to exist. A tap goes from GlyphButton through its stored
 * callback back into the owning field. Both fields let their height follow their width.
 */
#include "qk_ui/components/qk_text_input.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

constexpr char32_t kEye = 0xF29C;
constexpr char32_t kEyeOff = 0xF29D;
constexpr char32_t kMinus = 0xF3DC;

// A square tap area with one glyph.
class GlyphButton : public QkPressable {
 public:
  GlyphButton(QWidget* parent, double side, double glyphSize) : QkPressable(parent), _side(side),
                                                                _glyphSize(glyphSize) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
  }
  void setGlyph(char32_t g) { _glyph = g; update(); }
  void setFill(std::optional<QkColorRole> fill, double radius) { _fill = fill; _radius = radius; update(); }
  void setGlyphRole(QkColorRole role) { _role = role; update(); }
  void setOnTap(std::function<void()> f) { _onTap = std::move(f); }
  void setTapEnabled(bool on) {
    _enabled = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  QSize sizeHint() const override { return {int(_side), int(_side)}; }
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Reached with Tab, run with Enter or Space, ringed while focused.
  void setKeyboardFocusable(double ringRadius) {
    // Without this call the button keeps NoFocus and Tab skips it, as with the stepper's buttons.
    // TabFocus takes the focus from Tab but not from a click, so a click leaves the cursor in the
    // line edit.
    setFocusPolicy(Qt::TabFocus);
    if (!_ring) _ring = new QkFocusRing(this, ringRadius, -4);
  }

 protected:
  // onTap calls _onTap unchecked, and an empty std::function throws, so this has to answer false
  // while no callback is set.
  bool canTap() const override { return _enabled && bool(_onTap); }
  void onTap() override { _onTap(); }
  void keyPressEvent(QKeyEvent* e) override {
    // Repeats of a held key are left out here; otherwise holding Space would flip the toggle again
    // and again.
    if (focusPolicy() != Qt::NoFocus && !e->isAutoRepeat() &&
        (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
      activate();
      e->accept();
      return;
    }
    QkPressable::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    QkPressable::focusInEvent(e);
    if (_ring) _ring->setRingVisible(QkFocusHighlight::instance().traditional());
  }
  void focusOutEvent(QFocusEvent* e) override {
    QkPressable::focusOutEvent(e);
    if (_ring) _ring->setRingVisible(false);
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_fill) {
      p.setPen(Qt::NoPen);
      p.setBrush(t.color(*_fill));
      p.drawRoundedRect(QRectF(rect()), _radius, _radius);
    }
    qkDrawIcon(p, QRectF(rect()), _glyph, _glyphSize, t.color(_role));
  }

 private:
  double _side, _glyphSize;
  char32_t _glyph = 0;
  std::optional<QkColorRole> _fill;
  double _radius = 0;
  QkColorRole _role = QkColorRole::textSecondary;
  std::function<void()> _onTap;
  bool _enabled = true;
  QPointer<QkFocusRing> _ring;
};

// The label and its tip, only as wide as they need and as tall as a plain
// field label: the tip's tap square is centred on the text's line and may
// reach past the row, so a field with a tip keeps its box level with one
// without.
class TipLabelRow : public QWidget {
 public:
  TipLabelRow(const QString& label, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qk-text-input-label"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    _text = new QkTextView(label, kit::ui(12, 500), QkColorRole::textSecondary, this);
  }
  QkTextView* text() const { return _text; }
  // The row has no layout, so a tip counts only once it is given here: sizeHint then reserves its
  // width and resizeEvent places it.
  void setTip(QWidget* tip) {
    _tip = tip;
    updateGeometry();
  }
  QSize sizeHint() const override {
    const QSize text = _text->sizeHint();
    return {text.width() + tipWidth(), text.height() + kGap};
  }
  QSize minimumSizeHint() const override { return {tipWidth(), sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int textHeight = height() - kGap;
    // The text gives way before the tip: with text 80, tip 24 and a row of 90, the text gets 66
    // and the tip starts at 66. The max keeps the width from going negative in a very narrow row.
    const int textWidth = std::max(0, std::min(_text->sizeHint().width(), width() - tipWidth()));
    _text->setGeometry(0, 0, textWidth, textHeight);
    if (_tip) {
      const QSize tip = _tip->sizeHint();
      _tip->setGeometry(textWidth, (textHeight - tip.height()) / 2, tip.width(), tip.height());
    }
  }

 private:
  static constexpr int kGap = 6;  // as under a plain field label
  int tipWidth() const { return _tip ? _tip->sizeHint().width() : 0; }
  QkTextView* _text;
  QWidget* _tip = nullptr;
};

// A field is as tall as its parts for the width it gets: its message may
// wrap onto more lines, so the height follows the width instead of being
// fixed at the one-line size.
QSizePolicy fieldPolicy() {
  QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
  p.setHeightForWidth(true);
  return p;
}

// Should a layout hand the field more height than its parts need, the rest
// goes below them: a stretching space that does not make the field expand.
void keepPartsAtTop(QVBoxLayout* col) {
  col->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Preferred));
  // The parts were added with stretch 0, so this last item, the only one with a stretch, takes the
  // surplus. Call this after the parts are in the column.
  col->setStretch(col->count() - 1, 1);
}

}  // namespace

// ---- text input ------------------------------------------------------------------

QkTextInput::QkTextInput(const QkTextInputSpec& spec, QWidget* parent) : QWidget(parent), _spec(spec) {
  setObjectName(QStringLiteral("qk-text-input"));
  setSizePolicy(fieldPolicy());
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  if (spec.tip) {
    auto* line = new TipLabelRow(spec.label, this);
    _tip = new AppTip(*spec.tip, line);
    line->setTip(_tip);
    _label = line->text();
    col->addWidget(line, 0, Qt::AlignLeft);
  } else {
    auto* label = new QkFieldLabel(spec.label, nullptr, this);
    _label = label->text();
    col->addWidget(label);
  }

  _box = new QkFieldBox(this);
  _box->setFixedHeight(int(std::round(spec.height)));
  auto* row = new QHBoxLayout(_box);
  row->setContentsMargins(12, 0, 4, 0);
  row->setSpacing(0);
  _edit = new QkBareLineEdit(_box);
  if (!spec.fieldKey.isEmpty()) _edit->setObjectName(spec.fieldKey);
  _edit->setTextStyle(QkText::ui(15));
  qkBareInput(_edit, spec.hint, QkText::ui(15));
  _edit->setReadOnly(!spec.enabled);
  _edit->setInputMethodHints(spec.keyboardType);
  _edit->setProperty("autofillHints", spec.autofillHints);
  _edit->setAccessibleName(spec.label);
  row->addWidget(_edit, 1);
  _box->setFocusSource(_edit);
  if (spec.obscurable) {
    auto* toggle = new GlyphButton(_box, 40, 18);
    toggle->setObjectName(QStringLiteral("qk-text-input-toggle"));
    toggle->setKeyboardFocusable(8);
    toggle->setOnTap([this] {
      _obscured = !_obscured;
      syncObscured();
    });
    _toggle = toggle;
    row->addWidget(toggle, 0, Qt::AlignVCenter);
  }
  col->addWidget(_box);

  _message = new QkFieldMessage(spec.message, spec.severity, this);
  _message->setContentsMargins(0, 0, 0, 0);
  // Must stay directly before _message: setMessage finds this gap as the item at the message's
  // index minus one.
  col->addSpacing(6);
  col->addWidget(_message);
  keepPartsAtTop(col);
  // The view already has the text, but this call also hides an empty message, closes the gap above
  // it and tells the box.
  setMessage(spec.message, spec.severity);

  // textEdited fires for typing but not for setText, so text set by the program does not reach
  // onChanged. The lambda uses the copy in _spec, since the constructor's argument may be gone by
  // then.
  if (spec.onChanged) connect(_edit, &QLineEdit::textEdited, this, [this](const QString& t) { _spec.onChanged(t); });
  if (spec.onSubmitted)
    connect(_edit, &QLineEdit::returnPressed, this, [this] { _spec.onSubmitted(_edit->text()); });
  syncObscured();
}

QString QkTextInput::text() const { return _edit->text(); }
void QkTextInput::setText(const QString& text) { _edit->setText(text); }

void QkTextInput::setMessage(const QString& message, QkSeverity severity) {
  _spec.message = message;
  _spec.severity = severity;
  _message->setMessage(message, severity);
  _box->setHasMessage(!message.isEmpty());
  // The 6 px gap above the message goes with it.
  auto* col = static_cast<QVBoxLayout*>(layout());
  // A hidden widget drops out of the layout but a spacer does not, so the gap is set to 0 by hand;
  // otherwise an empty message would leave 6 px under the box.
  if (auto* gap = col->itemAt(col->indexOf(_message) - 1)->spacerItem())
    gap->changeSize(0, message.isEmpty() ? 0 : 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
  _message->setVisible(!message.isEmpty());
  // changeSize does not tell the layout, which would go on using its cached sizes.
  col->invalidate();
  updateGeometry();
}

void QkTextInput::setTexts(const QkTextInputSpec& texts) {
  _spec.label = texts.label;
  _spec.hint = texts.hint;
  _spec.showLabel = texts.showLabel;
  _spec.hideLabel = texts.hideLabel;
  if (texts.tip) _spec.tip = texts.tip;
  _label->setText(texts.label);
  // With a tip, the parent is a TipLabelRow, which has no layout to pass on the text's new size
  // hint. Asking here lets the column resize the row, and its resizeEvent then moves the tip.
  if (_label->parentWidget()) _label->parentWidget()->updateGeometry();
  // A field built without a tip has no AppTip to retext, and texts without a tip leave the present
  // one as it is.
  if (_tip && texts.tip) _tip->setTexts(texts.tip->label, texts.tip->message);
  _edit->setHint(texts.hint, QkText::ui(15));
  _edit->setAccessibleName(texts.label);
  syncObscured();
}

void QkTextInput::syncObscured() {
  // _toggle is null in a field that is not obscurable, so this return also guards the cast below.
  if (!_spec.obscurable) return;
  _edit->setObscured(_obscured);
  auto* toggle = static_cast<GlyphButton*>(_toggle);
  toggle->setGlyph(_obscured ? kEye : kEyeOff);
  // The label names what a tap will do, not the present state: hidden text gets showLabel.
  toggle->setAccessibleName(_obscured ? _spec.showLabel : _spec.hideLabel);
}

// ---- stepper ------------------------------------------------------------------------

QkStepperField::QkStepperField(const QkStepperFieldSpec& spec, QWidget* parent)
    : QWidget(parent), _spec(spec) {
  setObjectName(QStringLiteral("qk-stepper-field"));
  setSizePolicy(fieldPolicy());
  const bool large = spec.size == QkFieldSize::large;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  _box = new QkFieldBox(this);
  _box->setFixedHeight(large ? 56 : 44);
  auto* row = new QHBoxLayout(_box);
  row->setContentsMargins(spec.compact ? 14 : 6, 0, 6, 0);
  row->setSpacing(0);

  // compact wins over the size for the button's side but not for the radius: a large compact field
  // has 32 px buttons with radius 10 in a box 56 high.
  const double side = spec.compact ? 32 : (large ? 44 : 36);
  const double radius = large ? 10 : 8;
  auto makeButton = [&](char32_t glyph, const QString& label, const char* key,
                        std::function<void()> action) {
    auto* b = new GlyphButton(_box, side, 16);
    b->setObjectName(QString::fromLatin1(key));
    b->setGlyph(glyph);
    b->setFill(QkColorRole::surface, radius);
    b->setAccessibleName(label);
    b->setOnTap(std::move(action));
    return b;
  };
  _minus = makeButton(kMinus, spec.decreaseLabel, "qk-stepper-decrease", [this] {
    if (_spec.enabled && _spec.onDecrease) _spec.onDecrease();
  });
  _plus = makeButton(QkGlyph::plus, spec.increaseLabel, "qk-stepper-increase", [this] {
    if (_spec.enabled && _spec.onIncrease) _spec.onIncrease();
  });

  _edit = new QkBareLineEdit(_box);
  if (!spec.fieldKey.isEmpty()) _edit->setObjectName(spec.fieldKey);
  _edit->setTextStyle(kit::num(textSize(), 600));
  qkBareInput(_edit, spec.hint, kit::ui(14, 500));
  _edit->setAlignment(spec.compact ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
  _edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  if (spec.inputFormatter) {
    // setValidator does not take ownership, so the line edit is made the parent and deletes the
    // validator with itself. A validator handed to two fields would belong to the second and die
    // with it.
    spec.inputFormatter->setParent(_edit);
    _edit->setValidator(spec.inputFormatter);
  }
  _edit->setAccessibleName(spec.semanticLabel);
  _box->setFocusSource(_edit);
  if (spec.compact) {
    row->addWidget(_edit, 1);
    row->addWidget(_minus, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(_plus, 0, Qt::AlignVCenter);
  } else {
    row->addWidget(_minus, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    row->addWidget(_edit, 1);
    row->addSpacing(6);
    row->addWidget(_plus, 0, Qt::AlignVCenter);
  }
  col->addWidget(_box);
  if (!spec.message.isEmpty()) {
    col->addSpacing(6);
    col->addWidget(new QkFieldMessage(spec.message, QkSeverity::neutral, this));
  }
  keepPartsAtTop(col);
  if (spec.onChanged) connect(_edit, &QLineEdit::textEdited, this, [this](const QString& t) { _spec.onChanged(t); });
  // With a validator set, QLineEdit emits returnPressed only while the input is acceptable, so
  // onSubmitted is not run for a half-typed number.
  if (spec.onSubmitted)
    connect(_edit, &QLineEdit::returnPressed, this, [this] { _spec.onSubmitted(_edit->text()); });
  // Comes last because it uses _edit and both buttons.
  setEnabledState(spec.enabled);
}

double QkStepperField::textSize() const {
  return _spec.textSize.value_or(_spec.size == QkFieldSize::large ? 24 : 17);
}

QString QkStepperField::text() const { return _edit->text(); }
// Does not emit textEdited, so a step callback can write the new number without running onChanged.
void QkStepperField::setText(const QString& text) { _edit->setText(text); }

// Unlike the read-only text input, the line edit is really disabled here and cannot take the
// focus. The buttons stay enabled as widgets; setTapEnabled makes their canTap answer false.
void QkStepperField::setEnabledState(bool enabled) {
  _spec.enabled = enabled;
  _edit->setEnabled(enabled);
  for (QkPressable* b : {_minus, _plus}) {
    auto* g = static_cast<GlyphButton*>(b);
    g->setGlyphRole(enabled ? QkColorRole::textPrimary : QkColorRole::textDisabled);
    g->setTapEnabled(enabled);
  }
}

}  // namespace qk
