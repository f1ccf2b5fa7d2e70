/*
 * Shows the three order styles as cards, with the guard amount for large orders below them, and
 * writes changes through the settings controller. A pick or a committed guard runs as a coroutine
 * in OrderSendingTasks, which marks the pane as saving, waits for the outcome and records a
 * failure. sync() turns the controller's state and the pane's own fields into what the widgets
 * show, so it has to follow a change to either. The controller's changed() leads there too, after
 * refreshing the guard unless the user is in it. Destroying the pane sends off a valid guard value
 * that is not stored yet.
 */
#include "settings/view/order_sending_section.h"
#include "l10n/texts_at.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/log.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/sentence_join.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/guard_lots.h"
#include "settings/settings_controller.h"
#include "settings/view/one_click_consent.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {


// Fixes each style's slot in _cards: one click 0, confirm 1, ticket 2. The constructor fills the
// slots and card() reads them through this same mapping.
int indexOf(OrderStyle s) { return s == OrderStyle::oneClick ? 0 : s == OrderStyle::confirm ? 1 : 2; }

// Fixed words for the log, the same in whatever language the interface uses. There is no default
// case, so a compiler that checks enum switches can point out an outcome added later.
QString saveName(SettingsSave s) {
  switch (s) {
    case SettingsSave::saved: return QStringLiteral("saved");
    case SettingsSave::offline: return QStringLiteral("offline");
    case SettingsSave::noAnswer: return QStringLiteral("noAnswer");
    case SettingsSave::refused: return QStringLiteral("refused");
    case SettingsSave::unavailable: return QStringLiteral("unavailable");
  }
  return {};
}

// Tests for three kinds of refusal and takes whatever is left as not a number, so commitGuard()
// calls it only after ruling out GuardOk.
QString guardMessage(const AppLocalizations& l, const GuardParse& parsed) {
  if (std::holds_alternative<GuardTooLarge>(parsed)) return l.guardTooLarge();
  if (std::holds_alternative<GuardOffStep>(parsed)) return l.guardOffStep();
  if (std::holds_alternative<GuardNegative>(parsed)) return l.guardNegative();
  return l.guardNotANumber();
}

// Made without a parent; the layout it is added to gives it one, and with that an owner.
QWidget* spacer(int h) {
  auto* w = new QWidget;
  w->setFixedHeight(h);
  return w;
}

}  // namespace

QString orderStyleName(const QWidget* place, OrderStyle style) {
  const AppLocalizations& l = textsAt(place);
  switch (style) {
    case OrderStyle::oneClick: return l.orderStyleOneClick();
    case OrderStyle::confirm: return l.orderStyleConfirm();
    case OrderStyle::ticket: return l.orderStyleTicket();
  }
  return {};
}

// A saved outcome gives an empty string, as there is nothing to tell the user.
QString settingsSaveSentence(const QWidget* place, SettingsSave outcome) {
  const AppLocalizations& l = textsAt(place);
  switch (outcome) {
    case SettingsSave::saved: return {};
    case SettingsSave::offline: return l.settingsSaveOffline();
    case SettingsSave::noAnswer: return l.settingsSaveNoAnswer();
    case SettingsSave::refused: return l.settingsSaveRefused();
    case SettingsSave::unavailable: return l.settingsSaveUnavailable();
  }
  return {};
}

// The pane's waits; each checks that the pane still exists when it resumes.
struct OrderSendingTasks {
  // Asks for consent where it is needed, then writes the style. The caller drops the returned
  // task: a QCoro task starts at once and runs on without its handle, so the life token is what
  // tells whether the pane outlived a wait.
  static QCoro::Task<void> pick(OrderSendingSection* pane, QkLifeToken life, OrderStyle style) {
    bool consent = false;
    if (style == OrderStyle::oneClick) {
      const auto& settings = pane->_controller->accountSettings();
      // A consent time of 0 means none is on record. The settings reference is read only before
      // the wait, since the controller may change them while the dialog is open.
      if (settings && settings->oneClickConsentUs() == 0) {
        // Ask once: a second pick while the dialog is open does nothing.
        auto asking = showOneClickConsent(pane);
        const bool accepted = co_await std::move(asking);
        // The token is tested before the rest, because the later tests read the pane, which may be
        // gone by now. A pane that was hidden or lost its controller while the dialog was open
        // drops the choice, even an accepted one.
        if (!accepted || !life || !pane->isVisible() || !pane->_controller) co_return;
        consent = true;
      }
    }
    // Set before the write starts: while it holds a value pick() turns down further choices, and
    // sync() shows the spinner on that card.
    pane->_savingStyle = style;
    pane->setFailure(std::nullopt);
    pane->sync();
    auto writing = pane->_controller->setOrderStyle(style, consent);
    const SettingsSave outcome = co_await std::move(writing);
    if (!life) co_return;
    pane->_savingStyle = std::nullopt;
    // A failed write needs no undoing here, because sync() selects the card of the controller's
    // orderStyle() and not the one that was picked.
    pane->setFailure(outcome == SettingsSave::saved ? std::nullopt : std::optional(outcome));
    pane->sync();
  }

  static QCoro::Task<void> commit(OrderSendingSection* pane, QkLifeToken life, int64_t volume) {
    pane->_guardSaving = true;
    // Keeps the text being written, so that the end of the wait can tell whether the field has
    // changed since.
    pane->_guardTextAtSave = pane->guardEdit()->text();
    pane->setFailure(std::nullopt);
    pane->sync();
    auto writing = pane->_controller->setConfirmAbove(volume);
    const SettingsSave outcome = co_await std::move(writing);
    if (!life) co_return;
    pane->_guardSaving = false;
    pane->setFailure(outcome == SettingsSave::saved ? std::nullopt : std::optional(outcome));
    pane->sync();
    // commitGuard() does nothing while a write is under way, so an Enter or a loss of focus in
    // that time would be lost without this second look. If 2 is being written and the user changes
    // it to 3 and presses Enter, the 3 is committed here. A text that differs only in its form
    // parses to the stored volume and causes no write.
    if (pane->guardEdit()->text() != pane->_guardTextAtSave) pane->commitGuard();
  }

  // Leaving the pane: the outcome has nowhere to be shown, so it is logged.
  static QCoro::Task<void> leave(QPointer<SettingsController> controller, int64_t volume) {
    // Started from the pane's destructor, so it works only with its own parameters, which live in
    // the coroutine's frame. The controller is not used again once the wait has begun.
    auto writing = controller->setConfirmAbove(volume);
    const SettingsSave outcome = co_await std::move(writing);
    logLine(QStringLiteral("settings: confirm-above written on leaving the trading pane: ") + saveName(outcome));
  }
};

// ---- StyleCard ----

StyleCard::StyleCard(OrderStyle style, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _style(style) {
  const AppLocalizations& l = textsAt(parent);
  setObjectName(QStringLiteral("order-style-") + orderStyleText(style));
  const QString title = orderStyleName(parent, style);
  const char32_t glyph = style == OrderStyle::oneClick  ? SettingsGlyph::oneClick
                         : style == OrderStyle::confirm ? SettingsGlyph::confirm
                                                        : SettingsGlyph::ticket;
  const QString tag = style == OrderStyle::oneClick  ? l.orderStyleOneClickTag()
                      : style == OrderStyle::confirm ? l.orderStyleConfirmTag()
                                                     : l.orderStyleTicketTag();
  _card = new SettingsCard(nullptr, QMargins(14, 14, 14, 14));
  _card->setMinimumHeight(132);
  auto* body = _card->body();
  body->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  // The icon is a single code point drawn as text in the icon font; fromUcs4 also handles one that
  // needs two UTF-16 units.
  top->addWidget(new QkTextView(QString::fromUcs4(&glyph, 1), QkText::withFamily(QkText::ui(16), QkFonts::iconFamily()),
                                QkColorRole::accentText, _card));
  auto* titleView = new QkTextView(title, settingsUi(14, 600), QkColorRole::textPrimary, _card);
  titleView->setMode(QkTextView::Mode::elide);
  top->addWidget(titleView, 1);
  _radio = new SettingsRadio(false, 18, _card);
  _spinner = new QkSpinner(18, _card);
  // The radio and the spinner share the same corner of the card; setState() shows one of them at a
  // time.
  _spinner->hide();
  top->addWidget(_radio);
  top->addWidget(_spinner);
  body->addLayout(top);
  auto* desc = new QHBoxLayout;
  desc->setSpacing(6);
  _description = new QkTextView(QString(), settingsUi(12.5, 400, 1.4), QkColorRole::textSecondary, _card);
  desc->addWidget(_description, 1);
  const QString tip = style == OrderStyle::oneClick  ? l.orderStyleOneClickTip()
                      : style == OrderStyle::confirm ? l.orderStyleConfirmTip()
                                                     : l.orderStyleTicketTip();
  auto* appTip = new AppTip(title, tip, _card);
  _tip = appTip;
  desc->addWidget(appTip, 0, Qt::AlignTop);
  body->addLayout(desc);
  body->addStretch(1);
  auto* tagRow = new QHBoxLayout;
  // The lambda sets only the text, so the rest of the spec keeps its defaults.
  auto* tagView = new QkTag([&] { QkTagSpec spec; spec.text = tag; return spec; }(), _card);
  tagRow->addWidget(tagView);
  tagRow->addStretch(1);
  body->addLayout(tagRow);

  _tap = new SettingsTappable(_card, std::move(onTap), 12, 2, this);
  _card->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // The card and its children let mouse events through to the tappable around them, so a click on
  // the title or the tag picks the style as well. This has to run after the children are made, as
  // findChildren() lists only those already there.
  for (auto* child : _card->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  _card->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* l2 = new QVBoxLayout(this);
  l2->setContentsMargins(0, 0, 0, 0);
  l2->addWidget(_tap);
  _fade = new QGraphicsOpacityEffect(this);
  _fade->setOpacity(1.0);
  // A disabled QGraphicsEffect leaves the widget drawn as it is; setState() turns this one on only
  // for the faded look.
  _fade->setEnabled(false);
  setGraphicsEffect(_fade);
  // Fills in the description and the accessible label, which are still empty at this point.
  setState(false, false, false);
  // A language or numbers-font change: the same card takes the new words.
  qkBindTexts(this, [this, titleView, appTip, tagView](const AppLocalizations& t) {
    const QString name = orderStyleName(this, _style);
    titleView->setText(name);
    appTip->setTexts(name, _style == OrderStyle::oneClick  ? t.orderStyleOneClickTip()
                           : _style == OrderStyle::confirm ? t.orderStyleConfirmTip()
                                                           : t.orderStyleTicketTip());
    QkTagSpec spec = tagView->spec();
    spec.text = _style == OrderStyle::oneClick  ? t.orderStyleOneClickTag()
                : _style == OrderStyle::confirm ? t.orderStyleConfirmTag()
                                                : t.orderStyleTicketTag();
    tagView->setSpec(spec);
    // Runs setState() again with the state the card already has, as the description and the
    // accessible label are put together there in the current language.
    setState(_selected, _disabled, !_spinner->isHidden());
  });
}

// Applies the whole look in one go and can be repeated with the same values. A disabled card swaps
// its description for the not-allowed text, hides its tip, fades to 0.55 and stops taking taps.
void StyleCard::setState(bool selected, bool disabled, bool saving) {
  const AppLocalizations& l = textsAt(this);
  _selected = selected;
  _disabled = disabled;
  _card->setSelectedLook(selected);
  _radio->setSelected(selected);
  _radio->setVisible(!saving);
  _spinner->setVisible(saving);
  QString description = _style == OrderStyle::oneClick  ? l.orderStyleOneClickDescription()
                        : _style == OrderStyle::confirm ? l.orderStyleConfirmDescription()
                                                        : l.orderStyleTicketDescription();
  if (disabled) description = l.oneClickNotAllowed();
  _description->setText(description);
  _tip->setVisible(!disabled);
  _fade->setEnabled(disabled);
  _fade->setOpacity(disabled ? 0.55 : 1.0);
  _tap->setTapEnabled(!disabled);
  _tap->setChecked(selected);
  const QString title = orderStyleName(this, _style);
  // The title is closed as a sentence of its own before the description follows, so that a screen
  // reader does not run the two together.
  QString label = SentenceJoin::endSentence(l, title);
  label += l.qkUiSentenceGap();
  _tap->setAccessibleLabel(label + description);
}

// isHidden() reads the spinner's own flag, whereas isVisible() would also be false whenever a
// parent is not on screen.
bool StyleCard::savingShown() const { return !_spinner->isHidden(); }
QString StyleCard::description() const { return _description->plainText(); }

// ---- GuardField ----

GuardField::GuardField(QWidget* parent) : QWidget(parent) {
  const AppLocalizations& l = textsAt(parent);
  setObjectName(QStringLiteral("guard-field"));
  setFixedSize(130, 34);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(6);
  _edit = new QLineEdit(this);
  _edit->setObjectName(QStringLiteral("guard-edit"));
  _edit->setFrame(false);
  _edit->setPlaceholderText(l.guardEmptyHint());
  _edit->setAccessibleName(l.guardLabel());
  // Keeps out letters and spaces but lets through a minus, stray separators and an empty text, so
  // that the parser can answer those with its own message. Whatever the pattern lets in also
  // counts as acceptable to QLineEdit, so returnPressed still fires for it.
  _edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,\\-]*")), _edit));
  _edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  const QkTextStyle num = [] { QkNumOptions o; o.weight = 600; return QkText::num(13, o); }();
  _edit->setFont(num.font);
  _edit->setAttribute(Qt::WA_TranslucentBackground);
  // Focus goes to the inner edit while the frame is painted by this widget, so the edit's focus
  // events have to be watched from here.
  _edit->installEventFilter(this);
  row->addWidget(_edit, 1);
  _unit = new QkTextView(l.guardUnit(), QkText::ui(12.5), QkColorRole::textSecondary, this);
  _unit->setMode(QkTextView::Mode::singleLine);
  row->addWidget(_unit);
  auto recolour = [this] {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Text, QColor::fromRgba(t.textPrimary));
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(t.textDisabled));
    _edit->setPalette(pal);
    _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                             .arg(QColor::fromRgba(t.textPrimary).name()));
    update();
  };
  qkOnThemeChange(this, recolour);
  // Sets the colours for the current theme; the callback above serves later changes.
  recolour();
  // A new language or numbers font: the same field, what was typed kept.
  qkBindTexts(this, [this](const AppLocalizations& t) {
    _edit->setPlaceholderText(t.guardEmptyHint());
    _edit->setAccessibleName(t.guardLabel());
    _edit->setFont([] { QkNumOptions o; o.weight = 600; return QkText::num(13, o); }().font);
    _unit->setText(t.guardUnit());
  });
}

void GuardField::setErrorShown(bool shown) {
  _error = shown;
  update();
}

bool GuardField::eventFilter(QObject* watched, QEvent* event) {
  // Only asks for a repaint; the event still goes on to the edit.
  if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}

void GuardField::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool focused = _edit->hasFocus();
  // The inset of 2 leaves room for the glow: in a field of 130 by 34 the box is 126 by 30 and the
  // glow's outline 128 by 32. The glow is drawn first, so the box's fill then covers its inner
  // part.
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  if (focused && !_error) {
    QColor glow = QColor::fromRgba(t.accent);
    glow.setAlphaF(0.18);
    p.setPen(QPen(glow, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(-1, -1, 1, 1), 9, 9);
  }
  // An error outranks focus: it takes the text colour and drops the glow, even while the user is
  // typing.
  const QRgb border = _error ? t.textPrimary : focused ? t.accent : t.borderStrong;
  p.setPen(QPen(QColor::fromRgba(border), _error || focused ? 1.5 : 1));
  p.setBrush(QColor::fromRgba(t.surface));
  p.drawRoundedRect(box, 8, 8);
}

// ---- OrderSendingSection ----

OrderSendingSection::OrderSendingSection(SettingsController& controller, QWidget* parent)
    : QWidget(parent), _controller(&controller) {
  const AppLocalizations& l = textsAt(parent);
  setObjectName(QStringLiteral("order-sending-section"));
  setMaximumWidth(760);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* groupTitle = new SettingsGroupTitle(l.orderSendingGroupTitle(), std::nullopt, 10, this);
  col->addWidget(groupTitle);

  auto* cards = new QWidget(this);
  cards->setObjectName(QStringLiteral("order-style-cards"));
  cards->setAccessibleName(l.orderSendingCardsLabel());
  auto* row = new QHBoxLayout(cards);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  for (OrderStyle s : {OrderStyle::oneClick, OrderStyle::confirm, OrderStyle::ticket}) {
    auto* card = new StyleCard(s, [this, s] { pick(s); }, this);
    card->setParent(cards);
    // Each of the three slots must be filled before the first sync(), which goes through them all
    // without a null check.
    _cards[indexOf(s)] = card;
    row->addWidget(card, 1);
  }
  col->addWidget(cards);

  _failureBox = new QWidget(this);
  auto* fl = new QVBoxLayout(_failureBox);
  // The gap of 10 above the note is part of this box, so it takes up no room while the box is
  // hidden.
  fl->setContentsMargins(0, 10, 0, 0);
  _failureBox->hide();
  col->addWidget(_failureBox);
  col->addWidget(spacer(26));

  _largeOrders = new QWidget(this);
  _largeOrders->setObjectName(QStringLiteral("large-orders"));
  // Declared outside the block below so that the text binding at the end of the constructor can
  // capture them.
  SettingsGroupTitle* largeTitle = nullptr;
  QkTextView* guardLabel = nullptr;
  AppTip* guardTip = nullptr;
  QkTextView* guardSecond = nullptr;
  {
    auto* lo = new QVBoxLayout(_largeOrders);
    // The 26 below belongs to this group and not to a separate spacer, so it disappears together
    // with the group; the not-allowed note does the same.
    lo->setContentsMargins(0, 0, 0, 26);
    lo->setSpacing(0);
    largeTitle = new SettingsGroupTitle(l.largeOrdersGroupTitle(), std::nullopt, 10, _largeOrders);
    lo->addWidget(largeTitle);
    auto* card = new SettingsCard(nullptr, QMargins(16, 14, 16, 14), _largeOrders);
    card->setObjectName(QStringLiteral("guard-row"));
    auto* line = new QHBoxLayout;
    line->setSpacing(20);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    auto* labelLine = new QHBoxLayout;
    labelLine->setSpacing(6);
    guardLabel = new QkTextView(l.guardLabel(), settingsUi(13, 600), QkColorRole::textPrimary, card);
    labelLine->addWidget(guardLabel);
    guardTip = new AppTip(l.guardLabel(), l.guardTip(), card);
    labelLine->addWidget(guardTip);
    labelLine->addStretch(1);
    labels->addLayout(labelLine);
    guardSecond = new QkTextView(l.guardSecondLine(), QkText::ui(12.5), QkColorRole::textSecondary, card);
    labels->addWidget(guardSecond);
    line->addLayout(labels, 1);
    _guard = new GuardField(card);
    line->addWidget(_guard, 0, Qt::AlignVCenter);
    card->body()->addLayout(line);
    _guardMessage = new QkTextView(QString(), QkText::ui(12.5), QkColorRole::textPrimary, card);
    _guardMessage->setObjectName(QStringLiteral("guard-error"));
    _guardMessage->setAlignment(Qt::AlignRight);
    _guardMessage->setMaximumWidth(320);
    _guardMessage->hide();
    card->body()->addSpacing(6);
    card->body()->addWidget(_guardMessage, 0, Qt::AlignRight);
    lo->addWidget(card);
  }
  col->addWidget(_largeOrders);
  // The second filter on the same edit, next to GuardField's own. Both pass the event on, so one
  // repaints the frame and the other commits the text.
  guardEdit()->installEventFilter(this);
  connect(guardEdit(), &QLineEdit::returnPressed, this, [this] { commitGuard(); });

  _notAllowed = new QWidget(this);
  SettingsNote* notAllowedNote = nullptr;
  {
    auto* na = new QVBoxLayout(_notAllowed);
    na->setContentsMargins(0, 0, 0, 26);
    notAllowedNote = new SettingsNote(
        {.text = l.oneClickNotAllowed(), .key = QStringLiteral("one-click-not-allowed-note")}, _notAllowed);
    na->addWidget(notAllowedNote);
  }
  col->addWidget(_notAllowed);

  auto* askTitle = new SettingsGroupTitle(l.alwaysAskGroupTitle(), l.alwaysAskGroupTip(), 10, this);
  col->addWidget(askTitle);
  auto* askNote = new SettingsNote(
      {.text = l.alwaysAskNote(), .tip = l.alwaysAskNoteTip(), .key = QStringLiteral("always-ask-note")}, this);
  col->addWidget(askNote);
  col->addWidget(spacer(26));
  auto* phoneTitle = new SettingsGroupTitle(l.phoneGroupTitle(), std::nullopt, 10, this);
  col->addWidget(phoneTitle);
  auto* phone = new QHBoxLayout;
  phone->setSpacing(6);
  _phoneNote = new QkTextView(QString(), settingsUi(12.5, 400, 1.45), QkColorRole::textSecondary, this);
  _phoneNote->setObjectName(QStringLiteral("phone-note"));
  phone->addWidget(_phoneNote, 1);
  auto* phoneTip = new AppTip(l.phoneGroupTitle(), l.phoneNoteTip(), this);
  phone->addWidget(phoneTip, 0, Qt::AlignTop);
  col->addLayout(phone);
  _savingLine = new QkTextView(l.settingsSaving(), QkText::ui(12.5), QkColorRole::textSecondary, this);
  _savingLine->setObjectName(QStringLiteral("settings-saving"));
  col->addSpacing(10);
  col->addWidget(_savingLine);
  col->addStretch(1);

  const auto& settings = controller.accountSettings();
  // Without settings the guard is shown as a volume of 0, the same fallback that commitGuard() and
  // the destructor compare against.
  guardEdit()->setText(formatGuardLots(settings ? settings->confirmAboveVolume() : 0));
  listen();
  sync();
  // A language or numbers-font change: the same widgets take the new words;
  // the guard keeps what was typed, its caret and the focus.
  qkBindTexts(this, [=, this](const AppLocalizations& t) {
    auto retitle = [](SettingsGroupTitle* g, const QString& text) {
      g->title()->setText(text);
      g->title()->setAccessibleName(text);
    };
    retitle(groupTitle, t.orderSendingGroupTitle());
    cards->setAccessibleName(t.orderSendingCardsLabel());
    retitle(largeTitle, t.largeOrdersGroupTitle());
    guardLabel->setText(t.guardLabel());
    guardTip->setTexts(t.guardLabel(), t.guardTip());
    guardSecond->setText(t.guardSecondLine());
    notAllowedNote->setText(t.oneClickNotAllowed());
    retitle(askTitle, t.alwaysAskGroupTitle());
    if (AppTip* tip = askTitle->findChild<AppTip*>()) tip->setTexts(t.alwaysAskGroupTitle(), t.alwaysAskGroupTip());
    askNote->setText(t.alwaysAskNote());
    if (AppTip* tip = askNote->findChild<AppTip*>()) tip->setTexts(t.alwaysAskNote(), t.alwaysAskNoteTip());
    retitle(phoneTitle, t.phoneGroupTitle());
    phoneTip->setTexts(t.phoneGroupTitle(), t.phoneNoteTip());
    _savingLine->setText(t.settingsSaving());
    // The failure sentence and the guard message depend on what happened, so they are made again
    // from the saved outcome and the current text; sync() below rebuilds the phone note.
    if (_lastFailure && _failureNote) _failureNote->setText(settingsSaveSentence(this, *_lastFailure));
    if (_guardError) _guardError = guardMessage(t, parseGuardLots(guardEdit()->text()));
    sync();
  });
}

// The child widgets are still alive in this body, since the QWidget base deletes them afterwards,
// so the guard's text can still be read.
OrderSendingSection::~OrderSendingSection() {
  QObject::disconnect(_listening);
  if (!_controller || !_guard) return;
  const auto parsed = parseGuardLots(guardEdit()->text());
  const auto* ok = std::get_if<GuardOk>(&parsed);
  const auto& settings = _controller->accountSettings();
  const int64_t stored = settings ? settings->confirmAboveVolume() : 0;
  // Text that does not parse is dropped, as there is no longer a place to show an error. A value
  // equal to the stored one, or a controller that cannot write, starts nothing.
  if (ok && ok->volume != stored && _controller->canWrite()) {
    OrderSendingTasks::leave(_controller, ok->volume);
  }
}

// Unlike the changed() handler, this replaces the guard's text even while it has the focus,
// because what was typed was meant for the previous controller.
void OrderSendingSection::setController(SettingsController& controller) {
  _controller = &controller;
  listen();
  showStoredGuard();
  sync();
}

void OrderSendingSection::listen() {
  // Drops the old connection first, so that a replaced controller no longer drives this pane.
  QObject::disconnect(_listening);
  _listening = connect(_controller, &SettingsController::changed, this, [this] {
    // A change may arrive while the user is typing; with the focus in the field, the text is left
    // alone until it is committed.
    if (!guardEdit()->hasFocus()) showStoredGuard();
    sync();
  });
}

StyleCard* OrderSendingSection::card(OrderStyle style) const { return _cards[indexOf(style)]; }
QLineEdit* OrderSendingSection::guardEdit() const { return _guard->edit(); }

void OrderSendingSection::showStoredGuard() {
  const auto& settings = _controller->accountSettings();
  const QString stored = formatGuardLots(settings ? settings->confirmAboveVolume() : 0);
  // setText() moves the caret and clears the undo history, so it is skipped when the text is
  // already right.
  if (guardEdit()->text() != stored) guardEdit()->setText(stored);
  // The field now shows a stored value, so an earlier error no longer applies. The message itself
  // goes away with the sync() that both callers run next.
  _guardError.reset();
}

// An empty value hides the box but keeps the note for the next failure. The outcome is remembered
// so that the sentence can be made again in another language.
void OrderSendingSection::setFailure(std::optional<SettingsSave> failure) {
  _lastFailure = failure;
  // One note, made the first time and re-texted after.
  if (failure && !_failureNote) {
    _failureNote = new SettingsNote({.text = settingsSaveSentence(this, *failure),
                                     .severity = QkSeverity::warning,
                                     .icon = QkGlyph::link2Off,
                                     .key = QStringLiteral("settings-save-failed")},
                                    _failureBox);
    _failureBox->layout()->addWidget(_failureNote);
  } else if (failure) {
    _failureNote->setText(settingsSaveSentence(this, *failure));
  }
  if (failure) {
    // Raises an alert for assistive technology, also when the same failure comes twice and the
    // visible text stays the same.
    QAccessibleEvent announce(_failureNote, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
  }
  _failureBox->setVisible(bool(failure));
}

// Only reads state and passes it to the widgets, so it can be called at any time and as often as
// needed. Without a controller it leaves everything as it was.
void OrderSendingSection::sync() {
  if (!_controller) return;
  const auto& settings = _controller->accountSettings();
  // Until settings are there, one click counts as allowed, so its card is not greyed out merely
  // because nothing has loaded yet.
  const bool allowed = !settings || settings->oneClickAllowed();
  const OrderStyle effective = _controller->orderStyle();
  for (OrderStyle s : {OrderStyle::oneClick, OrderStyle::confirm, OrderStyle::ticket}) {
    card(s)->setState(s == effective, s == OrderStyle::oneClick && !allowed, _savingStyle == s);
  }
  // The guard is offered only while one click is the style in force.
  _largeOrders->setVisible(effective == OrderStyle::oneClick);
  _notAllowed->setVisible(effective != OrderStyle::oneClick && !allowed);
  _guard->setErrorShown(_guardError.has_value());
  _guardMessage->setText(_guardError.value_or(QString()));
  _guardMessage->setVisible(_guardError.has_value());
  const AppLocalizations& l = textsAt(this);
  // The phone has its own style, asked for with true; without settings the note names confirm.
  const OrderStyle phoneStyle = settings ? settings->styleFor(true) : OrderStyle::confirm;
  const QString name = orderStyleName(this, phoneStyle);
  const QString text = l.phoneNote(name);
  // Splits the sentence around the style's name to make the name bold, so each translation must
  // contain it word for word. In a text such as "Phone uses Confirm" the name starts at 11: the
  // first span takes 11 characters, the second the name, and the last what follows from 18, here
  // nothing. The last match is used in case the same word also occurs earlier.
  const int at = int(text.lastIndexOf(name));
  QkTextStyle bold = settingsUi(12.5, 700, 1.45);
  _phoneNote->setSpans({QkSpan{text.left(at), {}, {}, {}}, QkSpan{name, bold, QkColorRole::textPrimary, {}},
                        QkSpan{text.mid(at + name.size()), {}, {}, {}}});
  _savingLine->setVisible(saving());
  update();
}

void OrderSendingSection::pick(OrderStyle style) {
  // One style write at a time: taps are ignored until the outcome of the last one is in.
  if (_savingStyle || !_controller) return;
  // Picking the style already in force writes nothing and asks for no consent.
  if (style == _controller->orderStyle()) return;
  if (style == OrderStyle::oneClick) {
    const auto& settings = _controller->accountSettings();
    if (settings && !settings->oneClickAllowed()) return;
  }
  OrderSendingTasks::pick(this, _life.token(), style);
}

// Ends in one of three ways: a text that does not parse shows its message and stays in the field,
// a volume equal to the stored one only clears an old error, and another volume is written. It is
// reached from Enter, from loss of focus and from the end of a write.
void OrderSendingSection::commitGuard() {
  if (_guardSaving || !_controller) return;
  const auto parsed = parseGuardLots(guardEdit()->text());
  const auto* ok = std::get_if<GuardOk>(&parsed);
  if (!ok) {
    _guardError = guardMessage(textsAt(this), parsed);
    sync();
    return;
  }
  _guardError.reset();
  const auto& settings = _controller->accountSettings();
  const int64_t stored = settings ? settings->confirmAboveVolume() : 0;
  // Compares volumes and not texts, so two spellings of one amount count as equal. Leaving the
  // field untouched, or just after its value was saved, therefore sends nothing.
  if (ok->volume == stored) {
    sync();
    return;
  }
  OrderSendingTasks::commit(this, _life.token(), ok->volume);
}

bool OrderSendingSection::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the field commits just as Enter does. The event is not swallowed, because the edit
  // needs it for its own focus handling.
  if (_guard && watched == guardEdit() && event->type() == QEvent::FocusOut) commitGuard();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qk
