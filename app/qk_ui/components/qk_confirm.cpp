/*
 * Builds the confirmations of the kit: a dialog and a sheet that list lines with totals, and a
 * plain yes-or-no question. The dialog and the sheet keep a copy of their spec and call its
 * onConfirm or onCancel through answer(), which lets only the first answer through; closing them
 * is left to those callbacks. The question instead closes its own route with a bool, which
 * showQkConfirm passes on to onResult. setFigures finds the texts to update by object name, so the
 * names given to the value widgets here must not change on their own.
 */
#include "qk_ui/components/qk_confirm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/texts_at.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_help_tip.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_popup.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

// Return is the main key, Enter the one on the keypad.
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

QkTextView* text(const QString& s, const QkTextStyle& style, QkColorRole role, QWidget* parent) {
  return new QkTextView(s, style, role, parent);
}

// A row with the note (wrapping, free width) and the tip after it.
QWidget* noteRow(const QString& note, const std::optional<AppTipSpec>& tip, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (!note.isEmpty())
    row->addWidget(text(note, kit::ui(12, 400, 1.4), QkColorRole::textSecondary, w), 1,
                   Qt::AlignTop);
  if (tip) row->addWidget(new AppTip(*tip, w), 0, Qt::AlignTop);
  // Without a note nothing else stretches; the space after the tip keeps it at the left edge.
  if (note.isEmpty()) row->addStretch(1);
  return w;
}

QkButton* button(const QString& label, QkButtonVariant v, const char* key, double h, double ts,
                 QWidget* parent) {
  auto* b = new QkButton(label, v, parent);
  // Replaces the general name the QkButton constructor has set.
  b->setObjectName(QString::fromLatin1(key));
  // Height and text size differ between dialog, sheet and question; the radius of 8 is common to
  // them.
  b->setSizes(h, ts, 8);
  return b;
}

// One line of the list: exactly 40 high with a bottom divider.
class LineRow : public QWidget {
 public:
  LineRow(const QkConfirmLine& line, QWidget* parent) : QWidget(parent), _line(line) {
    setObjectName(QStringLiteral("qk-confirm-line"));
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 leaves the divider line free, so the texts share the other 39.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(8);
    const QkTextStyle base = QkText::ui(13.5);
    QkTextStyle sym = kit::ui(13.5, 700);
    QkTextStyle vol = QkText::withNumberFamily(kit::ui(13.5, 400, std::nullopt, -0.01));
    auto* runs = new QkTextView(this);
    runs->setObjectName(QStringLiteral("qk-confirm-line-text"));
    runs->setBaseStyle(base);
    // Symbol, side and volume are spans of one view, so a narrow row shortens them as a single
    // text from the end.
    runs->setMode(QkTextView::Mode::elide);
    runs->setSpans({{line.symbol, sym, QkColorRole::textPrimary, {}},
                    {QStringLiteral(" ") + line.side + QStringLiteral(" "), base,
                     QkColorRole::textSecondary, {}},
                    {line.volume, vol, QkColorRole::textSecondary, {}}});
    // The runs take the free width and the value gets only what it needs, so it is the description
    // that gives way, not the figure.
    row->addWidget(runs, 1);
    auto* value = new QkTextView(line.value, QkText::num(13), QkColorRole::textPrimary, this);
    value->setObjectName(QStringLiteral("qk-confirm-line-value"));
    value->setMode(QkTextView::Mode::singleLine);
    value->setColor(line.valueColor);
    row->addWidget(value, 0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), QkStyleContext::qk(this).color(QkColorRole::divider));
  }

 private:
  QkConfirmLine _line;
};

// Draws the line above the first row, while each LineRow draws the one below itself. The top
// margin of 1 keeps it free: three lines make a list 1 + 3 × 40 = 121 high.
class LineList : public QWidget {
 public:
  LineList(const QList<QkConfirmLine>& lines, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qk-confirm-list"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 1, 0, 0);
    col->setSpacing(0);
    for (const auto& l : lines) col->addWidget(new LineRow(l, this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), QkStyleContext::qk(this).color(QkColorRole::divider));
  }
};

}  // namespace

// ---- money, list and totals ----------------------------------------------------------

QkRichText qkMoneySpans(const QString& value, const QString& currency, double size, QRgb color,
                        int weight) {
  // The amount carries a fixed colour, but the currency has a role and so follows the theme. The
  // currency is set smaller: 10.53 beside an amount of 13.5.
  return {{value, kit::num(size, weight), {}, color},
          {QStringLiteral(" ") + currency, kit::ui(size * 0.78, 500),
           QkColorRole::textSecondary, {}}};
}

QkMoney::QkMoney(const QString& value, const QString& currency, double size, QRgb color, int weight,
                 QWidget* parent)
    : QkTextView(parent) {
  setObjectName(QStringLiteral("qk-money"));
  setMode(Mode::singleLine);
  setBaseStyle(kit::num(size, weight));
  setSpans(qkMoneySpans(value, currency, size, color, weight));
}

QWidget* qkConfirmList(const QList<QkConfirmLine>& lines, QWidget* parent) {
  return new LineList(lines, parent);
}

// A total with a currency becomes a QkMoney, one without a plain text view, and each has its own
// object name. small gives the lighter form the sheet uses for the totals after the first.
QWidget* qkConfirmTotalRow(const QkConfirmTotal& total, bool small, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("qk-confirm-total"));
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const QkTextStyle labelStyle =
      small ? kit::ui(12.5, 500) : kit::ui(14, 600);
  auto* label = text(total.label, labelStyle,
                     small ? QkColorRole::textSecondary : QkColorRole::textPrimary, w);
  label->setMode(QkTextView::Mode::elide);
  row->addWidget(label, 1);
  const int weight = small ? 500 : 600;
  if (!total.currency.isEmpty()) {
    // QkMoney takes a definite colour, so the theme's present one is passed in and replaced by a
    // role just below.
    const QRgb c = total.color.value_or(QkStyleContext::qk(parent).textPrimary);
    auto* money = new QkMoney(total.value, total.currency, 13.5, c, weight, w);
    if (!total.color) {
      // Follow the theme when no fixed colour was given.
      QkRichText spans = money->spans();
      spans[0].color.reset();
      spans[0].role = QkColorRole::textPrimary;
      money->setSpans(spans);
    }
    row->addWidget(money, 0);
  } else {
    auto* value = text(total.value, kit::num(small ? 12.5 : 13.5, weight),
                       small ? QkColorRole::textSecondary : QkColorRole::textPrimary, w);
    value->setObjectName(QStringLiteral("qk-confirm-total-value"));
    value->setMode(QkTextView::Mode::singleLine);
    if (total.color) value->setColor(*total.color);
    row->addWidget(value, 0);
  }
  return w;
}

// ---- dialog ---------------------------------------------------------------------------

QkConfirmDialog::QkConfirmDialog(const QkConfirmDialogSpec& spec, QWidget* parent)
    : QWidget(parent), _spec(spec) {
  setObjectName(QStringLiteral("qk-confirm-dialog"));
  setAttribute(Qt::WA_NoSystemBackground);
  // The panel itself can hold the focus, so Enter and Escape work before any button has been
  // reached by Tab.
  setFocusPolicy(Qt::StrongFocus);
  setMaximumWidth(420);
  setGraphicsEffect(new QkOverlayShadowEffect(this));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  auto* title = text(spec.title, kit::ui(14.5, 600), QkColorRole::textPrimary, this);
  title->setObjectName(QStringLiteral("qk-confirm-title"));
  header->addWidget(title, 1);
  auto* close = new QkIconButton(QkGlyph::close, spec.closeTooltip, this);
  close->setObjectName(QStringLiteral("qk-confirm-close"));
  close->setIconSize(15);
  close->setToolTip(spec.closeTooltip);
  // Closing by the cross counts as a cancel and runs onCancel.
  close->setOnPressed([this] { answer(false); });
  header->addWidget(close, 0, Qt::AlignTop);
  col->addLayout(header);
  col->addSpacing(10);
  col->addWidget(qkConfirmList(spec.lines, this));
  col->addSpacing(10);
  col->addWidget(qkConfirmTotalRow(spec.total, false, this));
  if (!spec.note.isEmpty()) {
    col->addSpacing(10);
    col->addWidget(noteRow(spec.note, spec.tip, this));
  }
  col->addSpacing(14);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addStretch(1);
  _cancel = button(spec.cancelLabel, QkButtonVariant::secondary, "confirm-cancel", 34, 13, this);
  _cancel->setKeyCap(spec.cancelKeyHint);
  _cancel->setOnPressed([this] { answer(false); });
  _confirm = button(spec.confirmLabel, QkButtonVariant::primary, "confirm-ok", 34, 13, this);
  _confirm->setKeyCap(spec.confirmKeyHint);
  _confirm->setOnPressed([this] { answer(true); });
  // Shrink rather than overflow when the panel is narrow.
  _cancel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _confirm->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _cancel->setMinimumWidth(0);
  _confirm->setMinimumWidth(0);
  buttons->addWidget(_cancel);
  buttons->addWidget(_confirm);
  col->addLayout(buttons);
}

// The note wraps: the height is the one at the panel's width.
QSize QkConfirmDialog::sizeHint() const {
  // The same figure as the maximum width set in the constructor.
  const int w = 420;
  const int h = hasHeightForWidth() ? heightForWidth(w) : QWidget::sizeHint().height();
  // The larger of the two heights, so neither the wrapped note nor the plain hint is cut short.
  return {w, std::max(h, QWidget::sizeHint().height())};
}

// Updates the figures of an open dialog in place, pairing rows and values by position. With three
// rows and two values the third row keeps its text, and surplus values are ignored. Texts that
// have not changed are not set again.
void QkConfirmDialog::setFigures(const QStringList& lineValues, const QString& totalValue) {
  const QList<QkTextView*> values = findChildren<QkTextView*>(QStringLiteral("qk-confirm-line-value"));
  for (int i = 0; i < values.size() && i < lineValues.size(); ++i)
    if (values[i]->plainText() != lineValues[i]) values[i]->setText(lineValues[i]);
  // The dialog has one total, so the first match is the right one; which of the two names exists
  // depends on whether the total had a currency.
  if (auto* money = findChild<QkMoney*>(QStringLiteral("qk-money"))) {
    QkRichText spans = money->spans();
    if (!spans.isEmpty() && spans[0].text != totalValue) {
      // Only the text of the amount is replaced, so its style, its colour or role and the currency
      // span stay as they were.
      spans[0].text = totalValue;
      money->setSpans(spans);
    }
  } else if (auto* value = findChild<QkTextView*>(QStringLiteral("qk-confirm-total-value"))) {
    if (value->plainText() != totalValue) value->setText(totalValue);
  }
}

void QkConfirmDialog::answer(bool confirm) {
  if (_answered) return;
  // Set before the callback runs, so a second answer given from inside it is ignored. A missing
  // callback still uses up the answer.
  _answered = true;
  const auto& action = confirm ? _spec.onConfirm : _spec.onCancel;
  if (action) action();
}

void QkConfirmDialog::keyPressEvent(QKeyEvent* e) {
  // Comes into play when the panel has the focus or the focused child passed the key on. Enter on
  // a focused cancel button is taken by that button and so cancels instead of confirming.
  if (e->key() == Qt::Key_Escape || isEnter(e->key())) {
    e->accept();
    // Held keys never repeat an answer, and only the first answer counts.
    if (e->isAutoRepeat() || _answered) return;
    // Of the keys let in above, only Escape is not an Enter key, so it answers no.
    answer(isEnter(e->key()));
    return;
  }
  QWidget::keyPressEvent(e);
}

void QkConfirmDialog::showEvent(QShowEvent* e) {
  // The timer below has the dialog as its context, so it does not fire if the dialog is destroyed
  // first.
  QWidget::showEvent(e);
  // After the route has taken the focus for itself.
  QTimer::singleShot(0, this, [this] {
    if (!_answered) setFocus(Qt::OtherFocusReason);
  });
}

void QkConfirmDialog::paintEvent(QPaintEvent*) { qkPaintPanel(this, rect(), 12); }

// ---- sheet -----------------------------------------------------------------------------

QkConfirmSheet::QkConfirmSheet(const QkConfirmSheetSpec& spec, QWidget* parent)
    : QWidget(parent), _spec(spec) {
  setObjectName(QStringLiteral("qk-confirm-sheet"));
  setAttribute(Qt::WA_NoSystemBackground);
  setGraphicsEffect(new QkOverlayShadowEffect(this));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 0, 16, 16);
  col->setSpacing(0);
  col->addWidget(new QkSheetHandle(this));
  col->addSpacing(10);
  auto* title = text(spec.title, kit::ui(17, 700), QkColorRole::textPrimary, this);
  title->setObjectName(QStringLiteral("qk-confirm-title"));
  col->addWidget(title);
  col->addSpacing(10);
  col->addWidget(qkConfirmList(spec.lines, this));
  for (int i = 0; i < spec.totals.size(); ++i) {
    // The first total stands 10 below the list in the large form. The others follow at 4 in the
    // small one, so three totals have gaps of 10, 4 and 4.
    col->addSpacing(i == 0 ? 10 : 4);
    col->addWidget(qkConfirmTotalRow(spec.totals[i], i > 0, this));
  }
  // As in the dialog: the tip goes with the note.
  if (!spec.note.isEmpty()) {
    col->addSpacing(10);
    col->addWidget(noteRow(spec.note, spec.tip, this));
  }
  col->addSpacing(14);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  _cancel = button(spec.cancelLabel, QkButtonVariant::secondary, "confirm-cancel", 48, 14.5, this);
  // Both buttons expand, so the row is filled and the stretch factors below can divide it.
  _cancel->setExpand(true);
  _cancel->setOnPressed([this] { answer(false); });
  _confirm = button(spec.confirmLabel, QkButtonVariant::primary, "confirm-ok", 48, 14.5, this);
  _confirm->setExpand(true);
  _confirm->setOnPressed([this] { answer(true); });
  _cancel->setMinimumWidth(0);
  _confirm->setMinimumWidth(0);
  buttons->addWidget(_cancel, 10);
  // The confirm button gets the larger share: of 240 px of button width, 100 go to cancel and 140
  // to confirm.
  buttons->addWidget(_confirm, 14);
  col->addLayout(buttons);
}

void QkConfirmSheet::answer(bool confirm) {
  // Same rule as in the dialog: the first answer wins, and later presses do nothing.
  if (_answered) return;
  _answered = true;
  const auto& action = confirm ? _spec.onConfirm : _spec.onCancel;
  if (action) action();
}

void QkConfirmSheet::paintEvent(QPaintEvent*) { qkPaintPanel(this, rect(), 18); }

// ---- yes-or-no question ------------------------------------------------------------------

namespace {

// Asks one question and holds no callback: its answer leaves as the result of the route it is
// shown in.
class ConfirmQuestion : public QWidget {
 public:
  ConfirmQuestion(const QString& cancelLabel, const QString& confirmLabel, const QString& title,
                  const QkConfirmOptions& o, QWidget* parent)
      : QWidget(parent) {
    setObjectName(QStringLiteral("qk-confirm-question"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setGraphicsEffect(new QkOverlayShadowEffect(this));
    // 20 of margin either side of the 420-wide panel.
    setContentsMargins(20, 0, 20, 0);
    auto* col = new QVBoxLayout(this);
    // These add to the widget's own side margins, so the text starts 40 from the widget's edge and
    // 20 from the panel's.
    col->setContentsMargins(20, 18, 20, 16);
    col->setSpacing(0);
    auto* heading = text(title, kit::ui(15, 700), QkColorRole::textPrimary, this);
    heading->setObjectName(QStringLiteral("qk-confirm-title"));
    qkMarkHeading(heading);
    _title = heading;
    col->addWidget(heading);
    if (!o.body.isEmpty() || !o.tip.isEmpty()) {
      col->addSpacing(8);
      auto* row = new QHBoxLayout();
      row->setSpacing(0);
      if (!o.body.isEmpty()) {
        auto* body = text(o.body, kit::ui(13, 400, 1.5), QkColorRole::textPrimary, this);
        body->setObjectName(QStringLiteral("qk-confirm-body"));
        _body = body;
        row->addWidget(body, 1, Qt::AlignTop);
      }
      if (!o.tip.isEmpty()) {
        // Without a label of its own the tip is named after the title; setTexts repeats this
        // choice.
        _tip = new QkHelpTip(o.tipLabel.isEmpty() ? title : o.tipLabel, o.tip, o.tipLargeTarget, this);
        row->addWidget(_tip, 0, Qt::AlignTop);
      }
      // With a tip alone, the stretch after it holds it at the left.
      if (o.body.isEmpty()) row->addStretch(1);
      col->addLayout(row);
    }
    col->addSpacing(16);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    _cancel = button(cancelLabel, QkButtonVariant::secondary, "confirm-cancel", 36, 13, this);
    _cancel->setOnPressed([this] { answer(false); });
    _ok = button(confirmLabel, QkButtonVariant::primary, "confirm-ok", 36, 13, this);
    _ok->setOnPressed([this] { answer(true); });
    buttons->addWidget(_cancel);
    buttons->addWidget(_ok);
    col->addLayout(buttons);
  }
  // 420 for the panel plus the two side margins of 20.
  QSize sizeHint() const override { return {460, QWidget::sizeHint().height()}; }

  // The words again, in place.
  void setTexts(const QkConfirmTexts& t) {
    _title->setText(t.title);
    // Which parts exist is settled at construction. If the body or the tip was empty then, there
    // is no widget for it, and a later text for it is not shown.
    if (_body) _body->setText(t.options.body);
    if (_tip) {
      _tip->setLabel(t.options.tipLabel.isEmpty() ? t.title : t.options.tipLabel);
      _tip->setMessage(t.options.tip);
    }
    _cancel->setLabel(t.cancelLabel);
    _ok->setLabel(t.confirmLabel);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Painting only the contents rectangle leaves the side margins clear for the shadow.
    qkPaintPanel(this, QRectF(contentsRect()), 14);
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Enter confirms once; a held key never repeats it.
    if (isEnter(e->key())) {
      e->accept();
      // A repeat is swallowed as well, so a key still held from opening the question cannot
      // confirm it.
      if (!e->isAutoRepeat()) answer(true);
      return;
    }
    QWidget::keyPressEvent(e);
  }
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    // Deferred for the same reason as in QkConfirmDialog, and skipped if the answer has already
    // been given.
    QTimer::singleShot(0, this, [this] {
      if (!_answered) setFocus(Qt::OtherFocusReason);
    });
  }

 private:
  void answer(bool yes) {
    if (_answered) return;
    _answered = true;
    // A no closes the route with false, not without a value.
    popOwnRoute(this, QVariant(yes));
  }
  QkTextView* _title = nullptr;
  QkTextView* _body = nullptr;
  QkButton* _cancel = nullptr;
  QkButton* _ok = nullptr;
  QkHelpTip* _tip = nullptr;
  bool _answered = false;
};

}  // namespace

QkRoute* showQkConfirm(QWidget* context, const QString& cancelLabel, const QString& confirmLabel,
                       const QString& title, const QkConfirmOptions& options,
                       std::function<void(bool)> onResult) {
  QkRoute* route = showQkDialog(
      context,
      [=](QWidget* parent) {
        // Runs on the copies the lambda captured, so the caller's strings and options may be gone
        // by then.
        return new ConfirmQuestion(cancelLabel, confirmLabel, title, options, parent);
      },
      true);
  route->onClosed([onResult](std::optional<QVariant> result) {
    // Only a true result is a yes. An answer of no gives false, and so does a route closed without
    // any value, for instance one that was dismissed.
    if (onResult) onResult(result.has_value() && result->toBool());
  });
  return route;
}

// Variant for texts that can change while the question is open. texts is kept and called again
// later, so whatever it captures must stay valid until the question is gone.
QkRoute* showQkConfirm(QWidget* context, std::function<QkConfirmTexts(const AppLocalizations&)> texts,
                       std::function<void(bool)> onResult) {
  // Evaluated at once in the language of the context; this first result decides whether there is a
  // body and a tip.
  const QkConfirmTexts now = texts(textsAt(context));
  QkRoute* route = showQkDialog(
      context,
      [now, texts](QWidget* parent) {
        auto* question = new ConfirmQuestion(now.cancelLabel, now.confirmLabel, now.title, now.options, parent);
        // The binding is tied to the question, whose words are then replaced in place, so focus
        // and a given answer are untouched.
        qkBindTexts(question, [question, texts](const AppLocalizations& l) { question->setTexts(texts(l)); });
        return question;
      },
      true);
  route->onClosed([onResult](std::optional<QVariant> result) {
    if (onResult) onResult(result.has_value() && result->toBool());
  });
  return route;
}

}  // namespace qk
