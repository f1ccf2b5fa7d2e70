/*
 * Builds the form in which a trader describes a new API key and hands the pane a checked draft of
 * it. Typing and ticking write into the shared ApiKeyFormState and then call sync(), which sets
 * the widgets from that state plus the busy flag and messages in the spec. The label passes
 * through filterApiKeyLabel() on its way in. The constructor wires its handlers before the buttons
 * exist, so sync() does nothing until the submit button has been made. The button and the code
 * field both submit through _submit(), which checks the form again before it calls the pane.
 */
#include "settings/api_keys_form.h"
#include "l10n/texts_at.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/api_key_rules.h"
#include "settings/security_parts.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {

constexpr char32_t kTickGlyph = 0xF1EE;  // check

// A framed text box: one line, or a multi-line box of n to n + 3 lines.
class BoxFrame : public QWidget {
 public:
  // The layout makes the field a child of this frame. ApiKeyForm::sync() relies on that: it
  // reaches the frame through the IP field's parentWidget().
  BoxFrame(QWidget* field, std::function<bool()> error, QWidget* parent) : QWidget(parent), _error(std::move(error)) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(10, 6, 10, 6);
    l->addWidget(field);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Asked at paint time, so a change of validity shows only after an update(). An empty
    // function, as the label field passes, means the frame has no error look.
    const bool error = _error && _error();
    p.setPen(QPen(QColor::fromRgba(error ? t.warning : t.borderStrong), error ? 1.5 : 1));
    p.setBrush(QColor::fromRgba(t.surfaceRaised));
    // The inset is half of the widest pen, 1.5 / 2 = 0.75, which keeps the whole stroke inside the
    // widget instead of clipping its outer half.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
  }

 private:
  std::function<bool()> _error;
};

// The tick mark of a check row.
class TickBox : public QWidget {
 public:
  TickBox(std::function<bool()> on, QWidget* parent) : QWidget(parent), _on(std::move(on)) {
    // Both scope ticks carry this same name on purpose: sync() finds them by it and repaints them.
    // Renaming it here alone would leave the ticks showing an old state.
    setObjectName(QStringLiteral("api-key-tick"));
    setFixedSize(18, 18);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    // Called without a check, so the function given to the constructor must not be empty.
    const bool on = _on();
    p.setPen(QPen(QColor::fromRgba(on ? t.accentText : t.borderStrong), 1.5));
    p.setBrush(on ? QColor::fromRgba(t.accent) : Qt::transparent);
    p.drawRoundedRect(box, 4, 4);
    if (on) qkDrawIcon(p, box, kTickGlyph, 13, QColor::fromRgba(t.onAccent));
  }

 private:
  std::function<bool()> _on;
};

using Text = QString (AppLocalizations::*)() const;

// A field's title, with a help tip under the title's own name when `tip` is given.
QWidget* fieldTitle(Text text, Text tip, QWidget* parent) {
  // The words and the tip start out empty and get their texts in the binding below. It captures
  // pointers to text methods, not finished strings, so it can run again for another language.
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 4);
  row->setSpacing(6);
  QkTextView* words = paneText(QString(), {}, 12.5, QkColorRole::textSecondary, false, 600);
  row->addWidget(words);
  // Stays null when the field has no help text; the binding tests for that before it touches the
  // tip.
  AppTip* appTip = tip ? new AppTip(QString(), QString(), w) : nullptr;
  if (appTip) row->addWidget(appTip);
  row->addStretch(1);
  qkBindTexts(w, [words, appTip, text, tip](const AppLocalizations& l) {
    setPaneText(words, (l.*text)());
    if (appTip) appTip->setTexts((l.*text)(), (l.*tip)());
  });
  return w;
}

// A tick row with a help tip; the whole row is the tap target.
SettingsTappable* checkRow(std::function<bool()> on, Text label, Text help, const QString& key,
                           std::function<void()> action, QWidget* parent) {
  auto* face = new QWidget;
  face->setMinimumHeight(44);
  auto* row = new QHBoxLayout(face);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(10);
  // Read before `on` is moved into the TickBox on the next line; a moved-from function could no
  // longer be relied on to answer.
  const bool now = on();
  row->addWidget(new TickBox(std::move(on), face), 0, Qt::AlignVCenter);
  auto* text = paneText(QString(), {}, 14);
  text->setMode(QkTextView::Mode::singleLine);
  row->addWidget(text, 0, Qt::AlignVCenter);
  auto* tip = new AppTip(QString(), QString(), face);
  row->addWidget(tip, 0, Qt::AlignVCenter);
  row->addStretch(1);
  auto* tap = new SettingsTappable(face, std::move(action), 8, 2, parent);
  tap->setObjectName(key);
  // Only the starting value. After a tap, sync() sets the checked state and repaints the tick,
  // since the row does not flip itself here.
  tap->setChecked(now);
  qkBindTexts(tap, [tap, text, tip, label, help](const AppLocalizations& l) {
    setPaneText(text, (l.*label)());
    tip->setTexts((l.*label)(), (l.*help)());
    tap->setAccessibleLabel((l.*label)());
  });
  return tap;
}

}  // namespace

// Works on code points, so a character that takes two UTF-16 units counts once towards
// kApiKeyLabelMax. The caret and the returned size are in UTF-16 units, as the line edit uses
// them. For example, if forbidden characters go and 3 units remain, a caret at 5 comes back as 3,
// while a caret at 2 stays at 2.
LabelFilterResult filterApiKeyLabel(const QString& text, int caret) {
  QList<uint> kept;
  for (uint p : text.toUcs4()) {
    // Tested before the limit, so dropped characters do not use up any of the allowed length.
    if (isForbiddenLabelRune(char32_t(p))) continue;
    if (kept.size() == kApiKeyLabelMax) break;
    kept << p;
  }
  const QString filtered = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
  // An untouched text returns with changed = false, which lets the caller leave the field and its
  // caret alone while the user types normally.
  if (filtered == text) return {text, caret, false};
  return {filtered, std::min(caret, int(filtered.size())), true};
}

// Label and code are judged after trimming, as draft() sends them, so a code of spaces alone does
// not pass. At least one scope must be on. The any-address warning plays no part in this result.
bool ApiKeyFormState::valid() const {
  return apiKeyLabelOk(label.trimmed()) && (read || trade) && apiKeyIpTextOk(ip) && !code.trimmed().isEmpty();
}

// Does not check anything itself: _submit() calls valid() first. With both scopes on the list is
// "read", "trade"; with neither it would be empty.
ApiKeyDraft ApiKeyFormState::draft() const {
  QStringList scopes;
  if (read) scopes << QStringLiteral("read");
  if (trade) scopes << QStringLiteral("trade");
  return {label.trimmed(), scopes, ipEntriesOf(ip), code.trimmed()};
}

bool ApiKeyFormState::anyAddressWarning() const { return trade && ipEntriesOf(ip).isEmpty(); }

ApiKeyForm::ApiKeyForm(std::shared_ptr<ApiKeyFormState> state, ApiKeyFormSpec spec, QWidget* parent)
    : QWidget(parent), _state(std::move(state)), _spec(std::move(spec)) {
  setObjectName(QStringLiteral("api-key-form"));
  const AppLocalizations& l = textsAt(parent ? parent : this);
  const bool busy = _spec.busy;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  // Label.
  col->addWidget(fieldTitle(&AppLocalizations::apiKeyLabel, nullptr, this));
  _label = new QkBareLineEdit;
  _label->setObjectName(QStringLiteral("api-key-label"));
  // Set before textChanged is connected, so restoring kept text does not run the filter or sync()
  // on a half-built form. The IP box below follows the same order.
  _label->setText(_state->label);
  _label->setReadOnly(busy);
  _label->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  connect(_label, &QLineEdit::textChanged, this, [this](const QString& text) {
    const LabelFilterResult r = filterApiKeyLabel(text, _label->cursorPosition());
    if (r.changed) {
      // Without the blocker, setText() would emit textChanged and enter this handler again. The
      // caret is put back afterwards because setText() moves it to the end.
      const QSignalBlocker block(_label);
      _label->setText(r.text);
      _label->setCursorPosition(r.caret);
    }
    // The state takes the filtered text, not the signal's raw argument, so a forbidden character
    // does not reach valid() or draft().
    _state->label = r.text;
    sync();
  });
  col->addWidget(new BoxFrame(_label, {}, this));
  col->addSpacing(12);

  // Scopes.
  _readRow = checkRow([s = _state] { return s->read; }, &AppLocalizations::apiKeyRead, &AppLocalizations::apiKeyReadHelp, QStringLiteral("api-key-scope-read"),
                      [this] {
                        // A second guard beside setTapEnabled() in sync(): the scopes must not
                        // change while a create request made from them is running.
                        if (_spec.busy) return;
                        _state->read = !_state->read;
                        sync();
                      },
                      this);
  _tradeRow = checkRow([s = _state] { return s->trade; }, &AppLocalizations::apiKeyTrade, &AppLocalizations::apiKeyTradeHelp, QStringLiteral("api-key-scope-trade"),
                       [this] {
                         if (_spec.busy) return;
                         _state->trade = !_state->trade;
                         sync();
                       },
                       this);
  col->addWidget(_readRow);
  col->addWidget(_tradeRow);
  // Stays null in the public demo, where the line is left out; the text binding at the end checks
  // for this.
  QkTextView* noWithdraw = nullptr;
  if (!_spec.publicDemo) {
    col->addSpacing(4);
    noWithdraw = paneText(l.apiKeyNoWithdraw(), QStringLiteral("api-key-no-withdraw"), 12.5, QkColorRole::textSecondary);
    col->addWidget(noWithdraw);
  }
  col->addSpacing(12);

  // Allowed IPs.
  col->addWidget(fieldTitle(&AppLocalizations::apiKeyIps, &AppLocalizations::apiKeyIpsTip, this));
  _ip = new QPlainTextEdit;
  _ip->setObjectName(QStringLiteral("api-key-ip"));
  _ip->setPlainText(_state->ip);
  _ip->setReadOnly(busy);
  _ip->setFrameShape(QFrame::NoFrame);
  _ip->setFont(QkText::ui(14).font);
  // Tab moves on to the next field instead of putting a tab character into the address list.
  _ip->setTabChangesFocus(true);
  _ip->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhMultiLine);
  {
    const QFontMetrics fm(_ip->font());
    // Between three and six text lines plus 10 pixels. With a line spacing of 17 that gives 17 * 3
    // + 10 = 61 up to 17 * 6 + 10 = 112.
    _ip->setMinimumHeight(fm.lineSpacing() * 3 + 10);
    _ip->setMaximumHeight(fm.lineSpacing() * 6 + 10);
    QPalette pal = _ip->palette();
    // A transparent base lets the fill that BoxFrame paints behind the text box show through.
    pal.setColor(QPalette::Base, Qt::transparent);
    _ip->setPalette(pal);
    qkFollowTextRole(_ip, QkColorRole::textPrimary);
  }
  connect(_ip, &QPlainTextEdit::textChanged, this, [this] {
    _state->ip = _ip->toPlainText();
    sync();
  });
  // The lambda holds its own share of the state, so it can be asked whenever the frame paints and
  // needs no pointer to the form.
  col->addWidget(new BoxFrame(_ip, [s = _state] { return !apiKeyIpTextOk(s->ip); }, this));
  _ipError = paneText(l.apiKeyIpsError(), QStringLiteral("api-key-ip-error"), 12.5, QkColorRole::textSecondary);
  _ipError->setContentsMargins(0, 4, 0, 0);
  col->addWidget(_ipError);
  _warning = new SettingsNote({.text = l.apiKeyAnyAddressWarning(), .severity = QkSeverity::warning,
                               .key = QStringLiteral("api-key-warning")},
                              this);
  _warning->setAccessibleDescription(QStringLiteral("live"));
  col->addSpacing(8);
  col->addWidget(_warning);
  col->addSpacing(12);

  // Two-step code.
  _code = new QkTextInput({.label = l.apiKeyCode(),
                           .message = _spec.codeError.value_or(QString()),
                           .enabled = !busy,
                           .keyboardType = Qt::ImhDigitsOnly,
                           .textInputAction = QkInputAction::done,
                           .fieldKey = QStringLiteral("api-key-code"),
                           .onChanged =
                               [this](const QString& t) {
                                 // The code is kept as typed; trimming happens in valid() and
                                 // draft().
                                 _state->code = t;
                                 sync();
                               },
                           .onSubmitted = [this](const QString&) { _submit(); }},
                          this);
  _code->setText(_state->code);
  col->addWidget(_code);

  _message = paneText(QString(), QStringLiteral("api-key-message"), 13, QkColorRole::textPrimary, true);
  _message->setContentsMargins(0, 10, 0, 0);
  col->addWidget(_message);
  _checking = new QWidget(this);
  _checking->setContentsMargins(0, 10, 0, 0);
  auto* checkingRow = new QHBoxLayout(_checking);
  checkingRow->setContentsMargins(0, 0, 0, 0);
  checkingRow->setSpacing(8);
  checkingRow->addWidget(new QkSpinner(14, _checking));
  QkTextView* checking = paneText(l.apiKeyChecking(), QStringLiteral("api-key-checking"), 13, QkColorRole::textSecondary);
  checkingRow->addWidget(checking, 1);
  col->addWidget(_checking);
  col->addSpacing(16);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  _cancel = new QkButton(l.apiKeyCancel(), QkButtonVariant::secondary, this);
  _cancel->setObjectName(QStringLiteral("api-key-cancel"));
  QkButton* cancel = _cancel;
  // Made late on purpose: a non-null _create is what tells sync() that the widgets it touches
  // exist.
  _create = new QkButton(l.apiKeySubmit(), QkButtonVariant::primary, this);
  _create->setObjectName(QStringLiteral("api-key-submit"));
  buttons->addWidget(cancel);
  buttons->addWidget(_create);
  col->addLayout(buttons);
  // A language or numbers-font change: the same widgets take the new texts;
  // what was typed, the caret and the focus stay.
  qkBindTexts(this, [this, noWithdraw, checking](const AppLocalizations&) {
    const AppLocalizations& l = textsAt(parentWidget() ? parentWidget() : this);
    if (noWithdraw) setPaneText(noWithdraw, l.apiKeyNoWithdraw());
    setPaneText(_ipError, l.apiKeyIpsError());
    // Holds because _warning is created above as a SettingsNote and not replaced later; the member
    // has the plainer QWidget type.
    static_cast<SettingsNote*>(_warning)->setText(l.apiKeyAnyAddressWarning());
    _code->setTexts({.label = l.apiKeyCode()});
    setPaneText(checking, l.apiKeyChecking());
    _cancel->setLabel(l.apiKeyCancel());
    _create->setLabel(l.apiKeySubmit());
    // Ends in sync() so that the parts depending on state are set again after the new texts are
    // in.
    sync();
  });
}

// Replaces all three values each time. Passing no error or message therefore removes the one shown
// before; leaving it out does not keep it.
void ApiKeyForm::setStatus(bool busy, std::optional<QString> codeError, std::optional<QString> formMessage) {
  _spec.busy = busy;
  _spec.codeError = std::move(codeError);
  _spec.formMessage = std::move(formMessage);
  sync();
}

// Can be called as often as wanted: it reads the state and the spec and changes neither. Code that
// alters one of them must call it afterwards, or the widgets keep showing the old situation.
void ApiKeyForm::sync() {
  // The field handlers can get here while the constructor is still running, when later widgets are
  // null.
  if (!_create) return;
  const bool busy = _spec.busy;
  _label->setReadOnly(busy);
  _ip->setReadOnly(busy);
  _readRow->setTapEnabled(!busy);
  _tradeRow->setTapEnabled(!busy);
  _code->lineEdit()->setReadOnly(busy);
  // The code field's message is touched only when it differs from the last one shown. Going from
  // none to a text sets it, the same text again skips it, and going back to none sets an empty
  // message.
  if (_codeErrorShown != _spec.codeError) {
    _codeErrorShown = _spec.codeError;
    _code->setMessage(_spec.codeError.value_or(QString()), QkSeverity::neutral);
  }
  setPaneText(_message, _spec.formMessage.value_or(QString()));
  _message->setVisible(bool(_spec.formMessage));
  _checking->setVisible(busy);
  // While busy, Cancel has no handler, so the form cannot be closed under a running request from
  // here.
  _cancel->setOnPressed(busy ? std::function<void()>() : _spec.cancel);
  const bool ipOk = apiKeyIpTextOk(_state->ip);
  _ipError->setVisible(!ipOk);
  // The frame works out its error colour while painting, so it needs a repaint whenever the IP
  // text may have become valid or invalid.
  if (auto* frame = static_cast<QWidget*>(_ip->parentWidget())) frame->update();
  _warning->setVisible(_state->anyAddressWarning());
  const bool can = _state->valid() && !_spec.busy;
  // The submit handler exists only while the form could really be sent; typing the last missing
  // piece brings it back through sync().
  _create->setOnPressed(can ? std::function<void()>([this] { _submit(); }) : std::function<void()>());
  _readRow->setChecked(_state->read);
  _tradeRow->setChecked(_state->trade);
  for (QWidget* tick : findChildren<QWidget*>(QStringLiteral("api-key-tick"))) tick->update();
}

// The code field's submit action comes here without passing the button, so the conditions are
// tested again. A form that is not ready is ignored quietly.
void ApiKeyForm::_submit() {
  if (!_state->valid() || _spec.busy || !_spec.submit) return;
  _spec.submit(_state->draft());
}

void ApiKeyForm::reset() {
  *_state = ApiKeyFormState();
  // The defaults were assigned into the existing state object, so the pane and the painters
  // holding it see them too. Clearing a filled field emits a change and runs its handler; the
  // closing sync() is still needed for the scopes, because a field that was already empty reports
  // nothing.
  _label->setText(QString());
  _ip->setPlainText(QString());
  _code->setText(QString());
  sync();
}

void ApiKeyForm::clearCode() {
  // Cleared in the state directly, without counting on the field to report it. There is no sync()
  // here; the pane's next setStatus() brings the submit button up to date.
  _state->code.clear();
  if (_code) _code->setText(QString());
}

}  // namespace qk
