/*
 * Holds the alert form's state in plain fields and redraws from them: most input handlers change a
 * field and then call _refresh, which works out labels, errors, notes and button states again.
 * Saving runs as a coroutine that checks the input, may ask for the notification permission, and
 * then creates or replaces the alert through the store. It can outlast the widget, so after each
 * wait it checks a life token and _closed before touching a member. The result leaves through
 * onResult, at most once, with _closed as the latch. showAlertEditor wraps the editor in a dialog
 * and turns that callback into an awaitable result.
 */
#include "alerts/alert_editor.h"
#include "core/outside_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "alerts/alerts_store.h"
#include "core/connection/async_limit.h"
#include "core/log.h"
#include "core/push_service.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "market/quote_figures.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_chip.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/ticket/order_formats.h"

namespace qk {

namespace {

// 24 × 3,600 seconds × 1,000,000 microseconds.
constexpr int64_t kDayUs = 86'400'000'000;

// Counted in the symbol's smallest price unit: with 5 digits a step is 10 units, 0.00010; with 2
// digits it is 1 unit, 0.01.
int stepPoints(int digits) { return digits >= 3 ? 10 : 1; }

// Prices are whole numbers scaled by the symbol's digits, so 1.10250 at 5 digits is held as
// 110250. Reading and writing must use the same digits, or the value shifts by powers of ten.
QString written(int64_t value, int digits) { return formatScaledPrice(value, digits); }

// The order of the segments on screen. keep must stay first: where it is not offered, the code
// turns a segment index into a list index by adding 1.
const QList<AlertExpiry>& expiryOrder() {
  static const QList<AlertExpiry> order{AlertExpiry::keep, AlertExpiry::never, AlertExpiry::day, AlertExpiry::week,
                                        AlertExpiry::month};
  return order;
}

// Goes into the segments' keys, so these words stay the same in every language.
QString expiryName(AlertExpiry e) {
  switch (e) {
    case AlertExpiry::keep: return QStringLiteral("keep");
    case AlertExpiry::never: return QStringLiteral("never");
    case AlertExpiry::day: return QStringLiteral("day");
    case AlertExpiry::week: return QStringLiteral("week");
    case AlertExpiry::month: return QStringLiteral("month");
  }
  return {};
}

}  // namespace

// The tests run from the least input to the most: blank text gets its own message before parsing,
// text that does not parse gets the decimals message, and a parsed 0 gets the above-zero one. The
// smallest accepted value is 1 unit, which is 0.01 at 2 digits.
std::optional<QString> alertPriceError(const QWidget* place, const QString& text, int digits) {
  const AppLocalizations& l = textsAt(place);
  if (text.trimmed().isEmpty()) return l.alertEditorEnterPrice();
  const std::optional<int64_t> value = parseScaledPrice(text, digits);
  if (!value) return l.alertEditorDecimals(digits);
  if (*value < 1) return l.alertEditorAboveZero();
  return std::nullopt;
}

// Gives none for text that does not parse, for zero, for a sum that overflows and for a result of
// zero or less. At 5 digits 110250 goes up to 110260; at 2 digits a price of 1 unit cannot go
// down, since 0 is no valid alert price.
std::optional<QString> alertPriceStep(const QString& text, int digits, int direction) {
  const std::optional<int64_t> value = parseScaledPrice(text, digits);
  if (!value || *value == 0) return std::nullopt;
  int64_t next = 0;
  // Checked addition, because overflow of a signed integer is undefined behaviour in C++ and a
  // very long typed number may come near the limit.
  if (__builtin_add_overflow(*value, int64_t(direction) * stepPoints(digits), &next)) return std::nullopt;
  if (next <= 0) return std::nullopt;
  return written(next, digits);
}

// An expiry of 0 means none, which is also how hasLiveExpiry reads it. The other choices are fixed
// lengths from nowUs, not calendar steps: a month is 30 × 86,400,000,000 microseconds, whatever
// the month.
int64_t alertExpiresUs(AlertExpiry expiry, int64_t nowUs, int64_t keptUs) {
  switch (expiry) {
    case AlertExpiry::keep: return keptUs;
    case AlertExpiry::never: return 0;
    case AlertExpiry::day: return nowUs + kDayUs;
    case AlertExpiry::week: return nowUs + 7 * kDayUs;
    case AlertExpiry::month: return nowUs + 30 * kDayUs;
  }
  return 0;
}

// The constructor splits a condition back into the same two flags, so a condition added here needs
// its counterpart there.
v0::AlertSet::Condition alertCondition(bool ask, bool below) {
  if (ask) return below ? v0::AlertSet::CONDITION_ASK_BELOW : v0::AlertSet::CONDITION_ASK_ABOVE;
  return below ? v0::AlertSet::CONDITION_BID_BELOW : v0::AlertSet::CONDITION_BID_ABOVE;
}

// The state is filled before _build, which reads it for the first selection of the segments and
// for the price text.
AlertEditor::AlertEditor(AlertEditorInputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("alert-editor"));
  setFocusPolicy(Qt::StrongFocus);
  if (_in.editing) {
    const v0::AlertInfo& a = *_in.editing;
    _symbol = QString::fromStdString(a.spec().symbol());
    const auto c = a.spec().condition();
    _ask = c == v0::AlertSet::CONDITION_ASK_ABOVE || c == v0::AlertSet::CONDITION_ASK_BELOW;
    _below = c == v0::AlertSet::CONDITION_BID_BELOW || c == v0::AlertSet::CONDITION_ASK_BELOW;
    _pushWanted = a.spec().push();
    _soundWanted = a.spec().sound();
    // Needs _symbol set above, because digits() looks the symbol up by name.
    _price = written(a.spec().price(), digits());
    // An alert with no expiry, or with one already past, opens on never, as there is nothing left
    // to keep.
    _expiry = hasLiveExpiry() ? AlertExpiry::keep : AlertExpiry::never;
  } else if (_in.preselected) {
    // A preselected name counts only if it is in the list; otherwise the symbol stays empty and
    // the user has to choose one.
    for (const auto& s : _in.symbols) {
      if (QString::fromStdString(s.name()) == *_in.preselected) _symbol = *_in.preselected;
    }
  }
  _build();
  // Built once: the parts take their own words on a language change, and
  // the texts worked out from the state are set again here.
  qkBindTexts(this, [this](const AppLocalizations&) { _refresh(); });
}

AlertEditor::~AlertEditor() = default;

// Falls back to 5 while no symbol is chosen or when the name is not in the list.
int AlertEditor::digits() const {
  for (const auto& s : _in.symbols) {
    if (QString::fromStdString(s.name()) == _symbol) return s.digits();
  }
  return 5;
}

// Compares with the store's clock, the same one _save counts new expiries from. An expiry equal to
// now is already over, and without a store there is no clock, so the answer is no.
bool AlertEditor::hasLiveExpiry() const {
  if (!_in.editing || !_in.store) return false;
  const int64_t e = _in.editing->spec().expires_us();
  return e != 0 && e > _in.store->nowUs();
}

QString AlertEditor::priceText() const { return _price; }

// Makes each widget once, mostly with empty words; the bound callbacks supply the fixed texts and
// _refresh those that depend on state. The callbacks outlive this call, so they capture widget
// pointers and flags by value; a reference to a local would dangle.
void AlertEditor::_build() {
  using L = const AppLocalizations&;
  // A field label whose words follow the language in force.
  auto fieldLabel = [this](QString (AppLocalizations::*text)() const) {
    auto* label = new QkFieldLabel(QString(), nullptr, this);
    QkTextView* view = label->text();
    qkBindTexts(label, [view, text](L l) { view->setText((l.*text)()); });
    return label;
  };
  // Both labels are set together, first segment first. The handlers below rely on that order:
  // index 1 is ask, or below.
  auto segments = [](QkSegmented* choice, QString (AppLocalizations::*first)() const,
                     QString (AppLocalizations::*second)() const) {
    qkBindTexts(choice, [choice, first, second](L l) {
      choice->setSegments({QkSegment{(l.*first)(), {}}, QkSegment{(l.*second)(), {}}});
    });
  };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(8);

  auto* head = new QHBoxLayout;
  auto* title = new QkTextView(QString(), QkText::ui(17, {.weight = 600}), QkColorRole::textPrimary, this);
  const bool editing = bool(_in.editing);
  qkBindText(title, [editing](L l) { return editing ? l.alertEditorEdit() : l.alertEditorNew(); });
  qkMarkHeading(title);
  title->setMode(QkTextView::Mode::singleLine);
  head->addWidget(title, 1);
  auto* closeButton = new QkIconButton(QkGlyph::close, QString(), this);
  closeButton->setObjectName(QStringLiteral("alert-editor-close"));
  qkBindTexts(closeButton, [closeButton](L l) {
    closeButton->setSemanticLabel(l.alertEditorClose());
    closeButton->setToolTip(l.alertEditorClose());
  });
  closeButton->setOnPressed([this] { close(); });
  head->addWidget(closeButton);
  column->addLayout(head);

  column->addWidget(fieldLabel(&AppLocalizations::alertEditorSymbol));
  auto* symbolButton = new QkButton(QString(), QkButtonVariant::outlined, this);
  // _refresh finds the button by this name, as no field holds it; change both together.
  symbolButton->setObjectName(QStringLiteral("alert-editor-symbol"));
  symbolButton->setExpand(true);
  // With no symbols to offer, the button gets no handler and the picker cannot open.
  if (!_in.symbols.empty()) symbolButton->setOnPressed([this] { _pickSymbol(); });
  column->addWidget(symbolButton);
  _symbolField = nullptr;
  _symbolError = new QkFieldMessage(QString(), QkSeverity::danger, this);
  QkFieldMessage* symbolError = _symbolError;
  qkBindTexts(symbolError, [symbolError](L l) { symbolError->setMessage(l.alertEditorSymbolError(), QkSeverity::danger); });
  _symbolError->setObjectName(QStringLiteral("alert-editor-symbol-error"));
  column->addWidget(_symbolError);

  column->addWidget(fieldLabel(&AppLocalizations::alertEditorPrice));
  auto* side = new QkSegmented({QkSegment{QString(), {}}, QkSegment{QString(), {}}}, this);
  segments(side, &AppLocalizations::alertEditorBid, &AppLocalizations::alertEditorAsk);
  side->setObjectName(QStringLiteral("alert-editor-side"));
  side->setKeys({QStringLiteral("alert-editor-bid"), QStringLiteral("alert-editor-ask")});
  side->setFill(true);
  side->setSelected(_ask ? 1 : 0);
  side->setOnChanged([this](int i) {
    _ask = i == 1;
    _refresh();
  });
  column->addWidget(side);
  column->addWidget(fieldLabel(&AppLocalizations::alertEditorWhen));
  auto* when = new QkSegmented({QkSegment{QString(), {}}, QkSegment{QString(), {}}}, this);
  segments(when, &AppLocalizations::alertEditorAbove, &AppLocalizations::alertEditorBelow);
  when->setObjectName(QStringLiteral("alert-editor-when"));
  when->setKeys({QStringLiteral("alert-editor-above"), QStringLiteral("alert-editor-below")});
  when->setFill(true);
  when->setSelected(_below ? 1 : 0);
  when->setOnChanged([this](int i) {
    _below = i == 1;
    _refresh();
  });
  column->addWidget(when);

  column->addWidget(fieldLabel(&AppLocalizations::alertEditorAlertPrice));
  QkStepperFieldSpec price;
  price.fieldKey = QStringLiteral("alert-editor-price");
  price.compact = true;
  price.onDecrease = [this] { step(-1); };
  price.onIncrease = [this] { step(+1); };
  // Lets only digits and points through, so no sign or exponent. It still accepts text such as
  // "1..2", which is why the price is parsed and judged again in alertPriceError.
  price.inputFormatter = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")));
  price.onChanged = [this](const QString& text) {
    // Text the editor has just put into the field equals _price already. Stopping here keeps such
    // an echo from marking the form as touched and showing errors too early.
    if (text == _price) return;
    _price = text;
    _touched = true;
    _refresh();
  };
  // Enter inside the field saves from here; keyPressEvent covers Enter when the editor itself has
  // the focus.
  price.onSubmitted = [this](const QString&) { save(); };
  _priceField = new QkStepperField(price, this);
  _priceField->setObjectName(QStringLiteral("alert-editor-price"));
  _priceField->setText(_price);
  QkStepperField* priceField = _priceField;
  qkBindTexts(priceField, [priceField](L l) {
    priceField->decreaseButton()->setAccessibleName(l.alertEditorDecrease());
    priceField->increaseButton()->setAccessibleName(l.alertEditorIncrease());
  });
  column->addWidget(_priceField);
  _priceError = new QkFieldMessage(QString(), QkSeverity::danger, this);
  _priceError->setObjectName(QStringLiteral("alert-editor-price-error"));
  column->addWidget(_priceError);

  column->addWidget(fieldLabel(&AppLocalizations::alertEditorTellMe));
  auto* chips = new QHBoxLayout;
  _pushChip = new QkChip(QString(), this);
  QkChip* pushChip = _pushChip;
  qkBindTexts(pushChip, [pushChip](L l) { pushChip->setLabel(l.alertEditorPush()); });
  _pushChip->setObjectName(QStringLiteral("alert-editor-push"));
  // The tap only flips the wish; the chip's selected look follows in _refresh, so state and
  // display have one source.
  _pushChip->setOnTap([this] {
    _pushWanted = !_pushWanted;
    _refresh();
  });
  _soundChip = new QkChip(QString(), this);
  QkChip* soundChip = _soundChip;
  qkBindTexts(soundChip, [soundChip](L l) { soundChip->setLabel(l.alertEditorSound()); });
  _soundChip->setObjectName(QStringLiteral("alert-editor-sound"));
  _soundChip->setOnTap([this] {
    _soundWanted = !_soundWanted;
    _refresh();
  });
  chips->addWidget(_pushChip);
  chips->addWidget(_soundChip);
  chips->addStretch(1);
  column->addLayout(chips);
  _pushNote = new QkTextView(QString(), QkText::ui(12), QkColorRole::textSecondary, this);
  _pushNote->setObjectName(QStringLiteral("alert-editor-push-note"));
  column->addWidget(_pushNote);

  column->addWidget(fieldLabel(&AppLocalizations::alertEditorExpires));
  QStringList keys;
  // Read once, so that the keys, the labels and the change handler below agree on whether keep is
  // among the segments.
  const bool live = hasLiveExpiry();
  for (AlertExpiry e : expiryOrder()) {
    // The label loop below skips by the same rule. If the two differed, each key after the gap
    // would belong to the wrong segment.
    if (e == AlertExpiry::keep && !live) continue;
    keys << QStringLiteral("alert-editor-expiry-") + expiryName(e);
  }
  _expiryChoice = new QkSegmented({}, this);
  QkSegmented* expiryChoice = _expiryChoice;
  qkBindTexts(expiryChoice, [expiryChoice, live](L l) {
    QList<QkSegment> options;
    for (AlertExpiry e : expiryOrder()) {
      if (e == AlertExpiry::keep && !live) continue;
      QString label;
      switch (e) {
        case AlertExpiry::keep: label = l.alertEditorKeep(); break;
        case AlertExpiry::never: label = l.alertEditorNever(); break;
        case AlertExpiry::day: label = l.alertEditorDay(); break;
        case AlertExpiry::week: label = l.alertEditorWeek(); break;
        case AlertExpiry::month: label = l.alertEditorMonth(); break;
      }
      options << QkSegment{label, {}};
    }
    expiryChoice->setSegments(options);
  });
  _expiryChoice->setObjectName(QStringLiteral("alert-editor-expiry"));
  _expiryChoice->setKeys(keys);
  _expiryChoice->setFill(true);
  _expiryChoice->setOnChanged([this, live](int i) {
    // Without keep the segments start at never, which is entry 1 of the list: segment 0 gives
    // never and segment 1 gives day. With keep the indexes are equal.
    _expiry = expiryOrder()[live ? i : i + 1];
    _refresh();
  });
  column->addWidget(_expiryChoice);

  _failureView = new QkTextView(QString(), QkText::ui(13), QkColorRole::textPrimary, this);
  _failureView->setObjectName(QStringLiteral("alert-editor-failure"));
  column->addWidget(_failureView);

  auto* buttons = new QHBoxLayout;
  auto* spinner = new QkSpinner(14, this);
  // Also looked up by name in _refresh, which shows it only during a save.
  spinner->setObjectName(QStringLiteral("alert-editor-spinner"));
  buttons->addWidget(spinner);
  buttons->addStretch(1);
  auto* cancel = new QkButton(QString(), QkButtonVariant::secondary, this);
  qkBindTexts(cancel, [cancel](L l) { cancel->setLabel(l.alertEditorCancel()); });
  cancel->setObjectName(QStringLiteral("alert-editor-cancel"));
  cancel->setKeyCap(QStringLiteral("Esc"));
  cancel->setOnPressed([this] { close(); });
  buttons->addWidget(cancel);
  // Has no label or handler yet; _refresh sets both, as they depend on whether a save is running.
  _saveButton = new QkButton(QString(), QkButtonVariant::primary, this);
  _saveButton->setObjectName(QStringLiteral("alert-editor-save"));
  _saveButton->setKeyCap(QStringLiteral("Enter"));
  buttons->addWidget(_saveButton);
  column->addLayout(buttons);
}

// Brings the widgets in line with the state and assigns no state field itself. Call it after each
// change that shows. It uses the widgets without null checks, so it must not run before _build is
// done.
void AlertEditor::_refresh() {
  const AppLocalizations& l = textsAt(this);
  if (auto* symbolButton = findChild<QkButton*>(QStringLiteral("alert-editor-symbol"))) {
    // The name is made neutral for text direction only for display; _symbol keeps the raw form,
    // which the lookup in digits() and the request need.
    const QString shown = _symbol.isEmpty() ? l.alertEditorChooseSymbol() : neutralisedBidi(_symbol);
    symbolButton->setLabel(shown);
    symbolButton->setSemanticLabel(l.alertEditorChangeSymbol(shown));
    symbolButton->setVariant(_touched && _symbol.isEmpty() ? QkButtonVariant::warningOutlined
                                                           : QkButtonVariant::outlined);
  }
  _symbolError->setVisible(_touched && _symbol.isEmpty());
  const int d = digits();
  if (_priceField->lineEdit()) {
    // The hint is zero written with the symbol's decimals, showing how many it takes. Without a
    // symbol they are not known, so there is none.
    _priceField->lineEdit()->setHint(_symbol.isEmpty() ? QString() : written(0, d), QkText::num(17));
  }
  _priceField->setEnabledState(!_saving);
  // While the symbol is missing the price is not judged, since the fallback of 5 digits could give
  // a wrong message. The symbol error shows alone.
  const std::optional<QString> error = _symbol.isEmpty() ? std::nullopt : alertPriceError(this, _price, d);
  _priceError->setMessage(error.value_or(QString()), QkSeverity::danger);
  // The error is worked out from the start but stays hidden until the user has changed something
  // or tried to save.
  _priceError->setVisible(_touched && error.has_value());
  _pushChip->setSelected(_pushWanted);
  _soundChip->setSelected(_soundWanted);
  QString note;
  // The note explains why a wanted push may not arrive. With push off, without a push service or
  // with the permission granted, it stays empty and hidden.
  if (_pushWanted && _in.push) {
    switch (_in.push->value().permission) {
      case PushPermission::notAsked: note = l.alertEditorPushNotAsked(); break;
      case PushPermission::granted: break;
      case PushPermission::denied: note = l.alertEditorPushDenied(); break;
      case PushPermission::unsupported: note = l.alertEditorPushUnsupported(); break;
    }
  }
  _pushNote->setText(note);
  _pushNote->setVisible(!note.isEmpty());
  const bool live = hasLiveExpiry();
  const int index = int(expiryOrder().indexOf(_expiry)) - (live ? 0 : 1);
  _expiryChoice->setSelected(std::max(0, index));
  _failureView->setText(_failure ? _failureText(*_failure) : QString());
  // The two limits get the warning colour; the other failures use the normal text colour.
  _failureView->setColorRole(_failure && (*_failure == AlertsFailure::limitReached ||
                                          *_failure == AlertsFailure::rateLimited)
                                 ? QkColorRole::warning
                                 : QkColorRole::textPrimary);
  _failureView->setVisible(_failure.has_value());
  _saveButton->setLabel(_saving ? l.alertEditorSaving() : (_in.editing ? l.alertEditorSave() : l.alertEditorCreate()));
  if (_saving) {
    // An empty handler makes the button do nothing during a save; save() refuses a second run as
    // well, which also covers the Enter key.
    _saveButton->setOnPressed({});
  } else {
    _saveButton->setOnPressed([this] { save(); });
  }
  if (auto* spinner = findChild<QkSpinner*>(QStringLiteral("alert-editor-spinner"))) spinner->setVisible(_saving);
}

// `saving` changes only the offline text; the other failures read the same in the editor and
// elsewhere.
QString alertsFailureText(const QWidget* place, AlertsFailure f, bool saving) {
  const AppLocalizations& l = textsAt(place);
  switch (f) {
    case AlertsFailure::offline: return saving ? l.alertEditorFailOffline() : l.alertsFailOffline();
    case AlertsFailure::noAnswer: return l.alertsFailNoAnswer();
    case AlertsFailure::rateLimited: return l.alertsFailRateLimited();
    case AlertsFailure::limitReached: return l.alertsFailLimit();
    case AlertsFailure::unknownSymbol: return l.alertsFailUnknownSymbol();
    case AlertsFailure::refused: return l.alertsFailRefused();
    case AlertsFailure::unavailable: return l.alertsFailUnavailable();
  }
  return {};
}

QString AlertEditor::_failureText(AlertsFailure f) const { return alertsFailureText(this, f, true); }

void AlertEditor::setSymbol(const QString& name) {
  // Choosing the current symbol again must not wipe a price already typed.
  if (name == _symbol) return;
  _symbol = name;
  // A price typed for another symbol is not carried over.
  _price.clear();
  _touched = false;
  // _price is emptied before the field, so if the field reports the change, onChanged sees equal
  // text and stops.
  _priceField->setText(QString());
  _touched = false;
  _refresh();
}

void AlertEditor::setPriceText(const QString& text) {
  _priceField->setText(text);
  // If the field's own change report has already stored the text, nothing is left to do; otherwise
  // it is stored here and counts as the user's input.
  if (text != _price) {
    _price = text;
    _touched = true;
  }
  _refresh();
}

void AlertEditor::step(int direction) {
  const std::optional<QString> next = alertPriceStep(_price, digits(), direction);
  if (!next) return;
  _touched = true;
  // Stored before the field is set, so a change report from the field finds equal text and ends
  // there.
  _price = *next;
  _priceField->setText(*next);
  _refresh();
}

// Choosing a row only closes the dialog with the name as its result; the symbol changes in
// onClosed. Dismissing the dialog brings no result and leaves the form as it was.
void AlertEditor::_pickSymbol() {
  QList<QkMenuItem> items;
  std::optional<int> selected;
  auto chosen = std::make_shared<std::optional<QString>>();
  for (const auto& s : _in.symbols) {
    const QString name = QString::fromStdString(s.name());
    // The row's index equals the number of items added so far. With no symbol chosen, no row is
    // marked.
    if (name == _symbol) selected = int(items.size());
    items << QkMenuItem{.label = neutralisedBidi(name), .onTap = [this, life = _life.token(), name, chosen] {
                          *chosen = name;
                          if (life) {
                            // window() needs a living editor, hence the token check before it.
                            if (QkRoute* r = QkRouteStack::of(window())->top()) r->close(QVariant(name));
                          }
                        }};
  }
  QkRoute* route = showQkDialog(this, [items, selected](QWidget* parent) -> QWidget* {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("alert-editor-symbol-menu"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new QkMenu(44, items, selected));
    // Rows are 44 high, so 10 symbols give a height of 440, while 11 would need 484 and are held
    // to 480 and scroll.
    scroll->setFixedSize(320, std::min(480, int(items.size()) * 44));
    return scroll;
  });
  route->onClosed(_life.guard([this](std::optional<QVariant> result) {
    // The editor may have finished while the list was open; a late choice must not change it then.
    if (_closed || !result) return;
    setSymbol(result->toString());
  }));
}

void AlertEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QkStyleContext::color(this, QkColorRole::divider), 1));
  p.setBrush(QkStyleContext::color(this, QkColorRole::surfaceRaised));
  // A pen 1 wide is centred on its path. Moving the path in by half a pixel keeps the whole border
  // inside the widget and on full pixels.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void AlertEditor::keyPressEvent(QKeyEvent* e) {
  // Qt reports the main key as Key_Return and the keypad's as Key_Enter. Both cases here return
  // without the base class, which would ignore the event and pass it on to the parent.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    save();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

// QWidget::close is not virtual, so a call through a QWidget pointer does not come here. This one
// reports cancelled and leaves removing the dialog to the receiver. During a save it does not stop
// the request; _save sees _closed afterwards and reports nothing more.
void AlertEditor::close() {
  if (_closed) return;
  _closed = true;
  if (_in.onResult) _in.onResult(AlertEditorResult::cancelled);
}

void AlertEditor::save() {
  if (_saving || _closed) return;
  // The task is not awaited: a QCoro task starts at once and runs on after its Task object is
  // gone. _saving is set before the first wait, so the guard above catches a second call.
  _save();
}

QCoro::Task<void> AlertEditor::_save() {
  // Trying to save counts as touching the form, so errors hidden until now appear.
  _touched = true;
  if (_symbol.isEmpty() || alertPriceError(this, _price, digits())) {
    _refresh();
    co_return;
  }
  // Only a new alert adds to the count, so an edit passes even at the limit. With 99 active one
  // more is tried; with 100 the failure shows without a request.
  if (!_in.editing && _in.store && _in.store->activeCount() >= 100) {
    _failure = AlertsFailure::limitReached;
    _refresh();
    co_return;
  }
  _saving = true;
  // An earlier failure stays on screen until a save gets past the checks above.
  _failure.reset();
  _refresh();
  // Taken before the first wait: afterwards the editor may be gone, and the token is the only way
  // to tell without touching a member.
  const QkLifeToken life = _life.token();
  QPointer<PushService> push(_in.push);
  // Asks only if the user was never asked. The answer does not decide the save: after a refusal
  // the alert is still sent with push as chosen.
  if (_pushWanted && push && push->value().permission == PushPermission::notAsked) {
    try {
      co_await push->ensurePermission();
    } catch (const std::exception& e) {
      // A failed question is only logged; the alert itself can still be saved.
      logLine(QStringLiteral("alerts: the notification permission could not be asked: ") + QString::fromUtf8(e.what()));
    }
    // Leaving here sends nothing: closing the editor during the permission question drops the
    // alert.
    if (!life || _closed) co_return;
  }
  v0::AlertSet spec;
  spec.set_symbol(_symbol.toStdString());
  spec.set_condition(alertCondition(_ask, _below));
  spec.set_price(parseScaledPrice(_price, digits()).value_or(0));
  spec.set_push(_pushWanted);
  spec.set_sound(_soundWanted);
  // Only the keep choice uses this; a new alert has no earlier expiry, so it is 0.
  const int64_t kept = _in.editing ? _in.editing->spec().expires_us() : 0;
  spec.set_expires_us(alertExpiresUs(_expiry, _in.store ? _in.store->nowUs() : 0, kept));
  QPointer<AlertsStore> store(_in.store);
  // A copy on the coroutine's frame, like spec, so that it stays valid through the wait even if
  // the editor and its inputs are destroyed.
  const std::optional<v0::AlertInfo> editing = _in.editing;
  std::optional<AlertEditorResult> result;
  std::optional<AlertsFailure> failed;
  try {
    // A store that is gone takes the same path as a failed request and shows the offline text.
    if (!store) throw AlertsException(AlertsFailure::offline);
    if (editing) {
      co_await store->replace(*editing, spec);
    } else {
      co_await store->create(spec);
    }
    result = AlertEditorResult::saved;
  } catch (const ReplaceIncomplete&) {
    // Handed to the caller as a result, so the editor ends; the failures below keep the form open
    // instead.
    result = AlertEditorResult::savedOldRemains;
  } catch (const AlertsException& e) {
    failed = e.failure();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("alerts: saving failed unexpectedly: ") + QString::fromUtf8(e.what()));
    failed = AlertsFailure::unavailable;
  }
  // Outcomes were gathered in locals up to here, because no member may be touched until this check
  // passes.
  if (!life || _closed) co_return;
  if (result) {
    // Set before the callback, which closes the dialog: a close() arriving from there must not
    // report cancelled on top. No member is used after the callback, as the editor may be gone by
    // then.
    _closed = true;
    if (_in.onResult) _in.onResult(*result);
    co_return;
  }
  // The form keeps its input and the save button works again, so the user can correct it or retry.
  _saving = false;
  _failure = failed;
  _refresh();
}

QCoro::Task<AlertEditorResult> showAlertEditor(QWidget* context, std::optional<v0::AlertInfo> editing,
                                               std::optional<QString> preselected, PushService* push,
                                               AlertsStore* store, std::vector<v0::SymbolBrief> symbols) {
  // Starts as cancelled, so a dialog dismissed without a report from the editor still gives a
  // proper answer. The state is shared because the callbacks and this coroutine all hold it.
  auto result = std::make_shared<AlertEditorResult>(AlertEditorResult::cancelled);
  auto closed = std::make_shared<AsyncSignal>();
  auto done = std::make_shared<bool>(false);
  QkRoute* route = showQkDialog(context, [=](QWidget* parent) -> QWidget* {
    QPointer<QWidget> host(parent);
    // The editor's result closes the dialog.
    const auto report = [result, host](AlertEditorResult r) {
      *result = r;
      // The dialog may be gone when a report comes, hence the guarded pointer. The value passed to
      // close is not read back here; the caller's answer comes from *result.
      if (auto* route = qobject_cast<QkRoute*>(host.data())) route->close(QVariant(int(r)));
    };
    auto* editor = new AlertEditor({.store = store,
                                    .push = push,
                                    .symbols = symbols,
                                    .editing = editing,
                                    .preselected = preselected,
                                    .onResult = report},
                                   parent);
    editor->setMaximumWidth(440);
    // Gives the editor the keyboard at once, so Enter and Esc work before anything is clicked.
    editor->setFocus(Qt::OtherFocusReason);
    return editor;
  });
  route->onClosed([closed, done](std::optional<QVariant>) {
    *done = true;
    closed->fire();
  });
  // A signal fired before the wait begins would be missed and the wait would not end. The flag
  // covers a dialog that has already closed by now.
  if (!*done) co_await qCoro(closed.get(), &AsyncSignal::fired);
  co_return *result;
}

}  // namespace qk
