/*
 * Builds and paints two message cards: a compact toast with an action button, and a banner with a
 * title, an optional body and a list of action widgets. A toast is laid out once from its spec,
 * while a banner keeps its spec and runs buildText() again when its title, body, tone or parent
 * changes. Both look up theme colours while painting; a selectable banner also rebuilds on a theme
 * change, because its colours are written into HTML. Each announces itself from its Show event, so
 * its accessible name is already set during construction.
 */
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/qk_spoken_text.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "qk_ui/components/primitives.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/kit_styles.h"
#include "l10n/texts_at.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {
constexpr char32_t kAlert = 0xF10B;
constexpr char32_t kClock = 0xF221;

// A still glyph in a role colour, as a fixed-size widget.
class Mark : public QWidget {
 public:
  Mark(char32_t glyph, double size, std::function<QRgb()> color, QWidget* parent)
      : QWidget(parent), _glyph(glyph), _color(std::move(color)) {
    setObjectName(QStringLiteral("qk-mark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSize(size);
  }
  void setSize(double size) {
    _size = size;
    // Rounding up gives a fractional size enough room: 17.5 makes an 18 px box, with the glyph
    // still drawn at 17.5.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour is asked for at each paint, so a tone or theme change needs a repaint but no
    // setter.
    qkDrawIcon(p, QRectF(rect()), _glyph, _size, QColor::fromRgba(_color()));
  }

 private:
  char32_t _glyph;
  double _size = 0;
  std::function<QRgb()> _color;
};

// Shared by the constructor and setTone(), so a mark has the same size whether its tone was there
// from the start or came later.
double markSize(QkBannerTone tone) { return tone != QkBannerTone::neutral ? 18 : 17; }
// A spinner is handed a role instead of a colour callback, so this mapping has to agree with
// QkBanner::toneColor().
QkColorRole spinnerRole(QkBannerTone tone) {
  return tone == QkBannerTone::danger    ? QkColorRole::sell
         : tone == QkBannerTone::warning ? QkColorRole::warning
                                         : QkColorRole::textSecondary;
}

// Tells assistive technology that the name changed even when it did not, which gets the present
// name read out. The name must be in place before the call.
void announce(QWidget* w) {
  QAccessibleEvent ev(w, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&ev);
}
}  // namespace

QString qkToString(QkToastKind kind) {
  switch (kind) {
    case QkToastKind::success: return QStringLiteral("QkToastKind.success");
    case QkToastKind::rejected: return QStringLiteral("QkToastKind.rejected");
    case QkToastKind::waiting: return QStringLiteral("QkToastKind.waiting");
    case QkToastKind::progress: return QStringLiteral("QkToastKind.progress");
  }
  // Not reached for the four enumerators; a value cast from elsewhere yields a null string.
  return {};
}

QString qkToString(QkBannerTone tone) {
  switch (tone) {
    case QkBannerTone::neutral: return QStringLiteral("QkBannerTone.neutral");
    case QkBannerTone::warning: return QStringLiteral("QkBannerTone.warning");
    case QkBannerTone::danger: return QStringLiteral("QkBannerTone.danger");
  }
  return {};
}

// ---- toast ------------------------------------------------------------------------

QkToast::QkToast(const QkToastSpec& spec, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-toast"));
  setAttribute(Qt::WA_NoSystemBackground);
  setGraphicsEffect(new QkOverlayShadowEffect(this));
  // Set before the toast can be shown, since the Show event announces whatever name is there.
  setAccessibleName(qkPlainText(spec.message));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 8, 10);
  row->setSpacing(0);
  if (spec.kind == QkToastKind::progress) {
    _spinner = new QkSpinner(18, this);
    _spinner->setColorRole(QkColorRole::textSecondary);
    row->addWidget(_spinner, 0, Qt::AlignVCenter);
  } else {
    const char32_t byKind = spec.kind == QkToastKind::success  ? QkGlyph::checkCircle2
                            : spec.kind == QkToastKind::waiting ? kClock
                                                                : kAlert;
    // A progress toast never comes here, so its spec.icon is ignored and markGlyph() stays empty.
    // Rejected shares the fallback glyph at the end of the chain above.
    _glyph = spec.icon.value_or(byKind);
    // Capturing this is sound because the mark is a child of the toast and is destroyed with it.
    row->addWidget(new Mark(*_glyph, 18, [this] { return QkStyleContext::qk(this).textSecondary; }, this),
                   0, Qt::AlignVCenter);
  }
  row->addSpacing(10);
  auto* msg = new QkTextView(this);
  msg->setObjectName(QStringLiteral("qk-toast-message"));
  msg->setBaseStyle(kit::ui(13, 400, 1.4));
  msg->setSpans(spec.message);
  // The stretch of 1 gives the message all spare width and keeps the buttons at the right edge.
  row->addWidget(msg, 1, Qt::AlignVCenter);
  row->addSpacing(10);
  _action = new QkButton(spec.actionLabel, QkButtonVariant::ghost, this);
  if (!spec.actionKey.isEmpty()) _action->setObjectName(spec.actionKey);
  _action->setSizes(32, 13, 8);
  _action->setOnPressed(spec.onAction);
  row->addWidget(_action, 0, Qt::AlignVCenter);
  // A success toast gets no dismiss button even when a label is given, and the other kinds need a
  // label. Without the button dismissButton() returns null, which callers must allow for.
  if (spec.kind != QkToastKind::success && !spec.dismissLabel.isEmpty()) {
    row->addSpacing(2);
    _dismiss = new QkIconButton(QkGlyph::close, spec.dismissLabel, this);
    if (!spec.dismissKey.isEmpty()) _dismiss->setObjectName(spec.dismissKey);
    _dismiss->setIconSize(14);
    _dismiss->setToolTip(spec.dismissLabel);
    _dismiss->setOnPressed(spec.onDismiss);
    row->addWidget(_dismiss, 0, Qt::AlignVCenter);
  }
}

bool QkToast::event(QEvent* e) {
  // A live region: announced when shown.
  if (e->type() == QEvent::Show) announce(this);
  return QWidget::event(e);
}

void QkToast::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(t.color(QkColorRole::divider), 1));
  p.setBrush(t.color(QkColorRole::overlay));
  // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole stroke inside the
  // widget: at 100 px wide the path runs from 0.5 to 99.5. Radius 11.5 plus half the pen gives an
  // outer corner of 12.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

// ---- banner ------------------------------------------------------------------------

QString QkBanner::gap(const QWidget* place, const QString& plainTitle) {
  const AppLocalizations& l = textsAt(place);
  // A title that already ends its sentence is followed by the language's own gap between
  // sentences; any other title is followed by one plain space.
  return plainTitle.endsWith(l.qkUiSentenceEnd()) ? l.qkUiSentenceGap() : QStringLiteral(" ");
}

QkBanner::QkBanner(const QkBannerSpec& spec, QWidget* parent) : QWidget(parent), _spec(spec) {
  setObjectName(QStringLiteral("qk-banner"));
  setAttribute(Qt::WA_NoSystemBackground);
  const double iconSize = markSize(spec.tone);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(0);
  const Qt::Alignment align = spec.inlineActions ? Qt::AlignVCenter : Qt::AlignTop;
  QWidget* mark;
  if (spec.busy) {
    auto* s = new QkSpinner(iconSize, this);
    // Without an icon in the spec the spinner keeps its own look; kAlert is a fallback for the
    // still mark only.
    if (spec.icon) s->setIcon(*spec.icon);
    s->setColorRole(spinnerRole(spec.tone));
    mark = s;
  } else {
    // toneColor() reads _spec.tone at paint time, which is why setTone() hands a still mark a new
    // size but no colour.
    mark = new Mark(spec.icon.value_or(kAlert), iconSize, [this] { return toneColor(); }, this);
  }
  _mark = mark;
  auto* markBox = new QVBoxLayout();
  // Against top-aligned text the mark is lowered by 1 px; when centred in the inline layout it
  // needs no offset.
  markBox->setContentsMargins(0, spec.inlineActions ? 0 : 1, 0, 0);
  markBox->addWidget(mark);
  row->addLayout(markBox);
  row->setAlignment(markBox, align);
  row->addSpacing(10);
  auto* col = new QVBoxLayout();
  col->setSpacing(0);
  QWidget* text;
  if (spec.selectable) {
    // Outside text stays plain: every run is escaped before it is laid out.
    _selectable = new QLabel(this);
    _selectable->setTextFormat(Qt::RichText);
    _selectable->setWordWrap(true);
    _selectable->setFont(kit::ui(13).font);
    _selectable->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text = _selectable;
    // The label's HTML holds fixed colour values, so a repaint alone would keep the old theme's
    // colours.
    qkOnThemeChange(this, [this] { buildText(); });
  } else {
    _text = new QkTextView(this);
    _text->setBaseStyle(kit::ui(13, 400, 1.45));
    text = _text;
  }
  text->setObjectName(QStringLiteral("qk-banner-text"));
  // Inline: the text sits centred against the mark and the actions.
  if (spec.inlineActions) col->addStretch(1);
  col->addWidget(text);
  if (spec.inlineActions) col->addStretch(1);
  row->addLayout(col, 1);
  if (!spec.actions.isEmpty()) {
    if (spec.inlineActions) {
      row->addSpacing(12);
      auto* acts = new QHBoxLayout();
      acts->setSpacing(8);
      for (QWidget* a : spec.actions) acts->addWidget(a);
      row->addLayout(acts);
      row->setAlignment(acts, Qt::AlignVCenter);
    } else {
      col->addSpacing(10);
      // Below the text the actions go into a flow box with 8 px gaps, while inline actions stay in
      // a single row beside it.
      auto* flow = new QkFlowBox(8, 8, this);
      flow->setObjectName(QStringLiteral("qk-banner-actions"));
      for (QWidget* a : spec.actions) flow->addChild(a);
      col->addWidget(flow);
    }
  }
  // Must come after the branch above, because buildText() writes to whichever of _text and
  // _selectable was created.
  buildText();
}

QRgb QkBanner::toneColor() const {
  const QkColorTokens& t = QkStyleContext::qk(this);
  switch (_spec.tone) {
    case QkBannerTone::danger: return t.sell;
    case QkBannerTone::warning: return t.warning;
    case QkBannerTone::neutral: return t.textSecondary;
  }
  return t.textSecondary;
}

void QkBanner::buildText() {
  QkRichText spans;
  const QkTextStyle bold = kit::ui(13, 700, 1.45);
  // Spans are copied, so _spec.title keeps its original styles and roles. A banner that leaves the
  // danger tone therefore gets its own title colours back on the next build.
  for (QkSpan s : _spec.title) {
    if (!s.style) s.style = bold;
    else {
      // Bold at the banner's line height, in the span's own family (tabular
      // figures, for one).
      const QStringList families = s.style->font.families();
      s.style = kit::ui(s.style->size, 700, 1.45);
      if (!families.isEmpty()) {
        s.style->font.setFamily(families.first());
        // The complete list is set last, so that the fallback families survive and not just the
        // first one.
        s.style->font.setFamilies(families);
      }
    }
    // In the danger tone a role set on a title span is overridden, but an explicit colour wins.
    // The body is never recoloured.
    if (_spec.tone == QkBannerTone::danger && !s.color) s.role = QkColorRole::sell;
    spans << s;
  }
  if (!_spec.body.isEmpty()) {
    spans << QkSpan{gap(this, qkPlainText(_spec.title)), {}, {}, {}};
    spans << _spec.body;
  }
  // Kept with the joiner included, so plainText() returns the text as displayed.
  _shown = spans;
  // Spoken text given by the owner replaces the displayed text as the accessible name. If it stays
  // at "Sending" while the title goes from "3 of 10" to "4 of 10", the name is unchanged and
  // nothing is announced.
  const std::optional<QString> spoken = qkSpokenTextOf(this);
  if (_text) {
    qkSetSpokenText(_text, spoken);
    _text->setSpans(spans);
  } else {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QString html = QStringLiteral("<div style=\"line-height:145%\">");
    for (const QkSpan& s : spans) {
      // An explicit colour comes first, then the span's role, then textPrimary.
      const QRgb color = s.color ? *s.color : t.color(s.role.value_or(QkColorRole::textPrimary)).rgba();
      // The colour and the text go in through one two-argument arg() call, which does not scan
      // inserted text again. A message that itself contains "%2" is shown literally.
      html += QStringLiteral("<span style=\"font-weight:%1;color:%2\">%3</span>")
                  .arg(s.style ? s.style->weight : 400)
                  .arg(QColor::fromRgba(color).name(), s.text.toHtmlEscaped());
    }
    _selectable->setText(html + QStringLiteral("</div>"));
  }
  // A live region: a new name is announced (a running count is left out by
  // the owner's spoken text).
  if (const QString name = spoken.value_or(qkPlainText(spans)); name != accessibleName()) setAccessibleName(name);
}

QString QkBanner::plainText() const { return qkPlainText(_shown); }

void QkBanner::setText(const QkRichText& title, const QkRichText& body) {
  _spec.title = title;
  _spec.body = body;
  buildText();
  // The new text may wrap to another number of lines, so the parent layout has to ask for the
  // height again.
  updateGeometry();
}

void QkBanner::setTone(QkBannerTone tone) {
  if (tone == _spec.tone) return;
  _spec.tone = tone;
  // _mark is either a spinner or a Mark and is never exchanged after construction, so a failed
  // cast to QkSpinner proves the static_cast below.
  if (auto* s = qobject_cast<QkSpinner*>(_mark)) {
    s->setSize(markSize(tone));
    s->setColorRole(spinnerRole(tone));
  } else if (_mark) {
    static_cast<Mark*>(_mark)->setSize(markSize(tone));
  }
  // The title's colour depends on the tone, so the spans are rebuilt as well as the frame
  // repainted.
  buildText();
  update();
}

bool QkBanner::event(QEvent* e) {
  // The joiner and the colours are looked up with this widget as the starting point, and a new
  // parent can change the result.
  if (e->type() == QEvent::ParentChange) buildText();
  if (e->type() == QEvent::Show) announce(this);
  return QWidget::event(e);
}

void QkBanner::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill, border;
  if (_spec.tone == QkBannerTone::warning) {
    fill = QColor::fromRgba(t.tint(t.warning));
    border = t.color(QkColorRole::warning);
    // The border is the warning colour at 45% opacity, over a fill tinted from the same colour.
    border.setAlphaF(0.45);
  } else {
    // Danger shares the neutral fill and border; it shows only in the mark and the title.
    fill = t.color(QkColorRole::surfaceRaised);
    border = t.color(QkColorRole::divider);
  }
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

}  // namespace qk
