#include "account/signup_screen.h"
#include "l10n/texts_at.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include "account/country_picker.h"
#include "account/password_checklist.h"
#include "account/password_rules.h"
#include "account/saved_accounts.h"
#include "account/screens/biometric_gate_scope.h"
#include "brand/brand_pack.h"
#include "core/app_config.h"
#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "core/connection/screens/gate_parts.h"
#include "core/connection/wire_socket.h"
#include "core/log.h"
#include "core/update/app_version_api.h"
#include "core/update/update_banner.h"
#include "core/uuid.h"
#include "l10n/app_localizations.h"
#include "legal/external_links.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/primitives.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

constexpr int64_t kPreferredDeposit = 1'000'000'000'000;  // 10,000 units

const QString kEmailTaken = QStringLiteral("email already registered");
const QString kTooCommon = QStringLiteral("password is too common, choose another");
const QString kTooShort = QStringLiteral("password must be at least 8 characters");
const QString kKinds = QStringLiteral("password needs a capital letter, a small letter, a number and a symbol");
const QString kTerms = QStringLiteral("TERMS_NOT_ACCEPTED");

QkTextStyle ui(double size, int weight = 400, double height = 1.35) {
  QkUiOptions o;
  o.weight = weight;
  o.height = height;
  return QkText::ui(size, o);
}

const SignupFailed* failedOf(const SignupStatus& s) { return std::get_if<SignupFailed>(&s); }

bool isTermsRefusal(const SignupStatus& s) {
  const SignupFailed* f = failedOf(s);
  return f && f->message == kTerms;
}

QVBoxLayout* slot(QVBoxLayout* parent) {
  auto* l = new QVBoxLayout();
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  parent->addLayout(l);
  return l;
}

void drop(QVBoxLayout* slot, QWidget*& w) {
  if (!w) return;
  slot->removeWidget(w);
  w->hide();
  w->deleteLater();
  w = nullptr;
}

// The terms checkbox: a rounded box with a check mark while ticked.
class TermsTick final : public QkPressable {
 public:
  TermsTick(bool value, bool enabled, QString label, std::function<void()> onToggle, QWidget* parent)
      : QkPressable(parent), _value(value), _enabled(enabled), _onToggle(std::move(onToggle)) {
    setObjectName(QStringLiteral("signup-terms-box"));
    setFixedSize(22, 22);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(label);
    setProperty("checked", value);
    qkOnThemeChange(this, [this] { update(); });
  }
  bool value() const { return _value; }

 protected:
  bool canTap() const override { return _enabled; }
  void onTap() override {
    if (_onToggle) _onToggle();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!e->isAutoRepeat() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
      activate();
      return;
    }
    QkPressable::keyPressEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_enabled) p.setOpacity(0.5);
    const QRectF box(1, 1, width() - 2, height() - 2);
    if (_value) {
      p.setPen(QPen(QColor::fromRgba(t.accentText), 1.5));
      p.setBrush(QColor::fromRgba(t.accent));
      p.drawRoundedRect(box, 5, 5);
      qkDrawIcon(p, box, QkGlyph::check, 14, QColor::fromRgba(t.onAccent));
    } else {
      p.setPen(QPen(QColor::fromRgba(t.borderStrong), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, 5, 5);
    }
    if (hasFocus()) {
      p.setPen(QPen(QColor::fromRgba(t.accentText), 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 6, 6);
    }
  }

 private:
  bool _value;
  bool _enabled;
  std::function<void()> _onToggle;
};

// A plain piece of the terms sentence, never broken inside; a tap toggles
// the box.
class TermsText final : public QkPressable {
 public:
  TermsText(const QString& text, bool enabled, std::function<void()> onToggle, QWidget* parent)
      : QkPressable(parent), _view(new QkTextView(text, ui(13, 400, 1.4), QkColorRole::textPrimary, this)),
        _enabled(enabled), _onToggle(std::move(onToggle)) {
    setObjectName(QStringLiteral("signup-terms-text"));
    _view->setMode(QkTextView::Mode::singleLine);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_view);
    _view->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  bool canTap() const override { return _enabled; }
  void onTap() override {
    if (_onToggle) _onToggle();
  }

 private:
  QkTextView* _view;
  bool _enabled;
  std::function<void()> _onToggle;
};

// The form's card on a wide layout; nothing painted on a narrow one.
class BodyCard final : public QWidget {
 public:
  explicit BodyCard(QWidget* parent) : QWidget(parent) { qkOnThemeChange(this, [this] { update(); }); }
  void setCard(bool card) {
    _card = card;
    layout()->setContentsMargins(card ? QMargins(28, 24, 28, 24) : QMargins(0, 8, 0, 24));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_card) return;
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(t.divider), 1));
    p.setBrush(QColor::fromRgba(t.surface));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }

 private:
  bool _card = true;
};

}  // namespace

bool signupEmailShape(const QString& email) {
  const qsizetype at = email.indexOf(u'@');
  if (at <= 0) return false;
  if (email.size() > 254) return false;
  for (const QChar c : email) {
    if (c.isSpace()) return false;
  }
  const QString domain = email.mid(at + 1);
  if (domain.contains(u'@')) return false;
  return domain.contains(u'.') && !domain.startsWith(u'.') && !domain.endsWith(u'.');
}

SignupScreen::SignupScreen(SignupOutbox* outbox, SignupApi* api, const BrandPack* brand, QWidget* parent)
    : QWidget(parent), _outbox(outbox), _api(api), _brand(brand) {
  setObjectName(QStringLiteral("signup-screen"));
  setAttribute(Qt::WA_StyledBackground, false);
  buildFrame();
  qkBindTexts(this, [this](const AppLocalizations& l) { applyTexts(l); });
}

// The form's fixed texts in the language now in force; the parts made from
// the status (country field, terms, banner) are made by sync as always.
void SignupScreen::applyTexts(const AppLocalizations& l) {
  _backButton->setLabel(l.signupBack());
  if (!_form) return;
  QkTagSpec tag = _tag->spec();
  tag.text = l.signupDemoTag();
  _tag->setSpec(tag);
  _title->setText(l.signupTitle());
  _subtitle->textView()->setText(l.signupSubtitle());
  _subtitle->tip()->setTexts(l.signupSubtitleTipLabel(), l.signupSubtitleTip());
  auto texts = [](const QString& label) {
    QkTextInputSpec s;
    s.label = label;
    return s;
  };
  auto secret = [&](const QString& label) {
    QkTextInputSpec s = texts(label);
    s.showLabel = l.signupShowPassword();
    s.hideLabel = l.signupHidePassword();
    return s;
  };
  _name->setTexts(texts(l.signupNameLabel()));
  _email->setTexts(texts(l.signupEmailLabel()));
  QkTextInputSpec password = secret(l.signupPasswordLabel());
  password.tip = AppTipSpec{l.signupPasswordTipLabel(), l.signupPasswordTip()};
  _password->setTexts(password);
  _again->setTexts(secret(l.signupPasswordAgainLabel()));
  sync();  // the done card follows the language itself
}

void SignupScreen::buildFrame() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* top = new QWidget(this);
  auto* tl = new QHBoxLayout(top);
  tl->setContentsMargins(12, 6, 12, 6);
  auto* backButton = new QkButton(textsAt(this).signupBack(), QkButtonVariant::ghost, top);
  _backButton = backButton;
  backButton->setObjectName(QStringLiteral("signup-back"));
  backButton->setIcon(gate_glyph::backArrow);
  backButton->setSizes(44, 14, 8);
  backButton->setOnPressed([this] { back(); });
  tl->addWidget(backButton);
  tl->addStretch();
  outer->addWidget(top);

  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("signup-scroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget();
  content->setAutoFillBackground(false);
  auto* cl = new QHBoxLayout(content);
  cl->setContentsMargins(16, 8, 16, 24);
  _bodyCard = new BodyCard(content);
  _bodyCard->setObjectName(QStringLiteral("signup-body"));
  _bodyColumn = new QVBoxLayout(_bodyCard);
  _bodyColumn->setSpacing(0);
  _bodyCard->setMaximumWidth(576);
  cl->addWidget(_bodyCard, 1, Qt::AlignTop | Qt::AlignHCenter);
  _scroll->setWidget(content);
  outer->addWidget(_scroll, 1);
  static_cast<BodyCard*>(_bodyCard)->setCard(true);
}

SignupScreen::~SignupScreen() {
  *_alive = false;
  QObject::disconnect(_outboxListener);
  stopListening();
}



void SignupScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(QkStyleContext::qk(this).bg));
}

void SignupScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  attach();
}

void SignupScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool wide = width() >= 640;
  if (wide == _wide && _form) return;
  _wide = wide;
  if (!_form) return;
  static_cast<BodyCard*>(_bodyCard)->setCard(_wide);
  _bodyCard->setMaximumWidth(_wide ? 576 : 480);
  placePasswords();
  _cardFor.reset();  // the done card is rebuilt at the new size
  sync();
}

void SignupScreen::attach() {
  if (_attached) return;
  _attached = true;
  _wide = width() >= 640;
  static_cast<BodyCard*>(_bodyCard)->setCard(_wide);
  _bodyCard->setMaximumWidth(_wide ? 576 : 480);
  if (!_outbox || !_api) {
    _options = {DemoOptionsState::Phase::unavailable, false, {}};
    buildForm();
    sync();
    return;
  }
  _outboxListener = connect(&_outbox->status(), &ObservableBase::changed, this, [this] { onOutboxStatus(); });
  buildForm();
  const SignupStatus s = _outbox->status().value();
  if (std::holds_alternative<SignupPaused>(s) || isTermsRefusal(s)) {
    QTimer::singleShot(0, this, [this] { onOutboxStatus(); });
  }
  auto ask = askVersion();
  Q_UNUSED(ask);
  loadOptions();
  sync();
}

std::shared_ptr<const v0::SignupResult> SignupScreen::shownResult() const {
  if (_keptResult) return _keptResult;
  const SignupStatus s = status();
  if (const SignupDone* done = std::get_if<SignupDone>(&s)) return done->result;
  return nullptr;
}

SignupStatus SignupScreen::status() const { return _outbox ? _outbox->status().value() : SignupStatus{SignupIdle{}}; }

bool SignupScreen::busy() const {
  const SignupStatus s = status();
  return std::holds_alternative<SignupSending>(s) || std::holds_alternative<SignupWaiting>(s) ||
         std::holds_alternative<SignupNotVerified>(s);
}

bool SignupScreen::sending() const {
  const SignupStatus s = status();
  return std::holds_alternative<SignupSending>(s) || std::holds_alternative<SignupWaiting>(s);
}

void SignupScreen::loadOptions() {
  auto task = loadOptionsNow();
  Q_UNUSED(task);
}

QCoro::Task<void> SignupScreen::loadOptionsNow() {
  if (!_outbox || !_api) co_return;
  auto alive = _alive;
  _options = {DemoOptionsState::Phase::loading, false, {}};
  sync();
  const QString brandId = _brand ? _brand->id : QStringLiteral("demo");
  std::optional<v0::DemoOptions> answer;
  bool notVerified = false;
  try {
    auto asking = _api->options(brandId);
    answer = co_await std::move(asking);
  } catch (const SignupRefused& e) {
    logLine(QStringLiteral("signup: account types not loaded: ") + e.toString());
  } catch (const SignupNetworkError& e) {
    logLine(QStringLiteral("signup: account types not loaded: ") + e.toString());
  } catch (const ServerNotVerified& e) {
    logLine(QStringLiteral("signup: account types not loaded: ") + QString::fromUtf8(e.what()));
    notVerified = true;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("signup: account types not loaded: ") + QString::fromUtf8(e.what()));
  }
  if (!*alive) co_return;
  if (!answer) {
    _options = {DemoOptionsState::Phase::loadFailed, notVerified, {}};
    sync();
    co_return;
  }
  const DemoOptionsValue value = DemoOptionsValue::fromWire(*answer);
  _options = {DemoOptionsState::Phase::loaded, false, value};
  _termsVersion = value.termsVersion;
  if (_groupId.isEmpty() && !value.groups.isEmpty()) _groupId = value.groups.first().groupId;
  if (!_deposit) {
    if (value.depositsE8.contains(kPreferredDeposit)) _deposit = kPreferredDeposit;
    else if (!value.depositsE8.isEmpty()) _deposit = value.depositsE8.first();
  }
  sync();
}

QCoro::Task<void> SignupScreen::askVersion() {
  PreLoginUpdates* preLogin = ConnectionScope::preLoginOf(this);
  if (_versionAsked || !preLogin) co_return;
  _versionAsked = true;
  auto alive = _alive;
  auto asking = preLogin->ask([alive] { return *alive; });
  const std::optional<v0::AppVersionInfo> answer = co_await std::move(asking);
  if (!*alive || !answer || !answer->refused()) co_return;
  if (_keptResult || std::holds_alternative<SignupDone>(status())) co_return;
  emit navigateTo(QStringLiteral("/update-required-before-login"));
}

void SignupScreen::onOutboxStatus() {
  if (!*_alive) return;
  const SignupStatus s = status();
  if (isTermsRefusal(s) && packHasTermsLink()) {
    _outbox->reset();
    _tickedTermsVersion.reset();
    _termsRefused = true;
    loadOptions();
    return;
  }
  if (std::holds_alternative<SignupPaused>(s)) {
    // Without a host to navigate, the paused banner stays.
    if (receivers(SIGNAL(navigateTo(QString))) > 0) {
      _outbox->reset();
      emit navigateTo(QStringLiteral("/limited-notice"));
      return;
    }
  }
  sync();
}

bool SignupScreen::packHasTermsLink() const { return _brand && !_brand->termsUrl.isEmpty(); }

bool SignupScreen::termsBoxApplies() const {
  return packHasTermsLink() && !_termsVersion.isEmpty() && _options.phase != DemoOptionsState::Phase::unavailable;
}

bool SignupScreen::termsTicked() const { return _tickedTermsVersion && *_tickedTermsVersion == _termsVersion; }

std::optional<QString> SignupScreen::emailError() const {
  const AppLocalizations& l = textsAt(this);
  const QString email = _email->text().trimmed();
  if (!signupEmailShape(email)) return l.signupBadEmail();
  const SignupStatus s = status();
  if (const SignupFailed* f = failedOf(s); f && f->message == kEmailTaken && f->request &&
                                            QString::fromStdString(f->request->email()) == email) {
    return l.signupEmailTaken();
  }
  return std::nullopt;
}

std::optional<QString> SignupScreen::passwordError() const {
  const AppLocalizations& l = textsAt(this);
  const QString password = _password->text();
  if (auto e = passwordRuleError(l, checkPasswordRule(password), l.passwordRuleTooShort())) return e;
  const SignupStatus s = status();
  if (const SignupFailed* f = failedOf(s); f && f->request && QString::fromStdString(f->request->password()) == password) {
    if (f->message == kTooCommon) return l.signupPasswordCommon();
    if (f->message == kKinds) return l.passwordRuleKindsMissing();
  }
  return std::nullopt;
}

std::optional<QString> SignupScreen::passwordAgainError() const {
  if (_password->text() != _again->text()) return textsAt(this).signupPasswordsDiffer();
  return std::nullopt;
}

std::optional<QString> SignupScreen::countryError() const {
  if (!_country) return textsAt(this).signupNoCountry();
  return std::nullopt;
}

void SignupScreen::setCountry(const QString& code) {
  _country = code;
  sync();
}

void SignupScreen::submit() {
  if (!_outbox || _options.phase != DemoOptionsState::Phase::loaded) return;
  _tried = true;
  sync();
  if (emailError() || passwordError() || passwordAgainError() || countryError()) return;
  if (_groupId.isEmpty() || !_deposit) return;
  if (termsBoxApplies() && !termsTicked()) return;
  v0::SignupRequest r;
  r.set_client_request_id(newUuidV4().toStdString());
  r.set_name(_name->text().trimmed().toStdString());
  r.set_email(_email->text().trimmed().toStdString());
  r.set_password(_password->text().toStdString());
  r.set_country(_country->toStdString());
  r.set_brand_id((_brand ? _brand->id : QStringLiteral("demo")).toStdString());
  r.set_group_id(_groupId.toStdString());
  r.set_deposit_e8(*_deposit);
  if (termsBoxApplies()) r.set_accepted_terms_version(_termsVersion.toStdString());
  r.set_app_version(AppConfig::fromBuild().appVersion.toStdString());
  _outbox->submit(std::move(r));
}

void SignupScreen::pickCountry() {
  const QStringList offered =
      _options.phase == DemoOptionsState::Phase::loaded ? _options.options.countries : QStringList();
  QPointer<SignupScreen> self(this);
  qk::pickCountry(this, textsAt(this), _wide, offered, _country, [self](const QString& code) {
    if (self) self->setCountry(code);
  });
}

void SignupScreen::toggleTerms() {
  if (busy()) return;
  if (termsTicked()) {
    _tickedTermsVersion.reset();
  } else {
    _tickedTermsVersion = _termsVersion;
    _termsRefused = false;
  }
  sync();
}

void SignupScreen::openDocument(const QString& link) {
  auto alive = _alive;
  QPointer<SignupScreen> self(this);
  [](QPointer<SignupScreen> self, std::shared_ptr<bool> alive, QString link) -> QCoro::Task<void> {
    auto opening = openExternalLink(link);
    const bool ok = co_await std::move(opening);
    if (!*alive || !self) co_return;
    if (ok) self->_failedLink.reset();
    else self->_failedLink = addressShownFor(link);
    self->sync();
  }(self, alive, link);
}

void SignupScreen::back() {
  if (_outbox) _outbox->reset();
  emit navigateTo(QStringLiteral("/login"));
}

// ---- the form --------------------------------------------------------------

void SignupScreen::buildForm() {
  const AppLocalizations& l = textsAt(this);
  _form = new QWidget(_bodyCard);
  _form->setObjectName(QStringLiteral("signup-form"));
  auto* f = new QVBoxLayout(_form);
  f->setContentsMargins(0, 0, 0, 0);
  f->setSpacing(0);

  if (PreLoginUpdates* preLogin = ConnectionScope::preLoginOf(this)) {
    f->addWidget(new UpdateBanner(preLogin->controller(), QMargins(0, 0, 0, 12), false, {}, _form));
  }

  auto* brandRow = new QHBoxLayout();
  brandRow->setSpacing(8);
  if (_brand) {
    if (!_brand->logo.isEmpty()) {
      QPixmap logo(_brand->logo);
      if (!logo.isNull()) {
        auto* mark = new QLabel(_form);
        mark->setObjectName(QStringLiteral("signup-brand-mark"));
        mark->setPixmap(logo.scaledToHeight(20, Qt::SmoothTransformation));
        brandRow->addWidget(mark);
      }
    }
    auto* name = new QkTextView(_brand->displayName, ui(14, 600), QkColorRole::textPrimary, _form);
    name->setMode(QkTextView::Mode::elide);
    brandRow->addWidget(name, 0);
  }
  QkTagSpec tag;
  tag.text = l.signupDemoTag();
  _tag = new QkTag(tag, _form);
  brandRow->addWidget(_tag);
  brandRow->addStretch();
  f->addLayout(brandRow);
  f->addSpacing(12);
  _title = new QkTextView(l.signupTitle(), ui(22, 700), QkColorRole::textPrimary, _form);
  _title->setObjectName(QStringLiteral("signup-title"));
  f->addWidget(_title);
  f->addSpacing(4);
  _subtitle = new TextWithTip(l.signupSubtitle(), l.signupSubtitleTipLabel(), l.signupSubtitleTip(), _form);
  _subtitle->setStyle(ui(14));
  _subtitle->textView()->setColorRole(QkColorRole::textSecondary);
  f->addWidget(_subtitle, 0, Qt::AlignLeft);
  f->addSpacing(20);

  auto spec = [&](const QString& label, const QString& key, const QString& hint) {
    QkTextInputSpec s;
    s.label = label;
    s.fieldKey = key;
    s.autofillHints = {hint};
    s.textInputAction = QkInputAction::next;
    s.height = _wide ? 44 : 50;
    return s;
  };
  QkTextInputSpec name = spec(l.signupNameLabel(), QStringLiteral("signup-name"), QStringLiteral("name"));
  name.onChanged = [this](const QString&) {
    if (_tried) sync();
  };
  _name = new QkTextInput(name, _form);
  f->addWidget(_name);
  f->addSpacing(14);
  QkTextInputSpec email = spec(l.signupEmailLabel(), QStringLiteral("signup-email"), QStringLiteral("email"));
  email.keyboardType = Qt::ImhEmailCharactersOnly;
  email.onChanged = [this](const QString&) {
    if (_tried || failedOf(status())) sync();
  };
  _email = new QkTextInput(email, _form);
  f->addWidget(_email);
  f->addSpacing(14);

  auto secret = [&](const QString& label, const QString& key) {
    QkTextInputSpec s = spec(label, key, QStringLiteral("newPassword"));
    s.obscurable = true;
    s.showLabel = l.signupShowPassword();
    s.hideLabel = l.signupHidePassword();
    return s;
  };
  QkTextInputSpec password = secret(l.signupPasswordLabel(), QStringLiteral("signup-password"));
  password.tip = AppTipSpec{l.signupPasswordTipLabel(), l.signupPasswordTip()};
  password.onChanged = [this](const QString&) { sync(); };
  _password = new QkTextInput(password, _form);
  QkTextInputSpec again = secret(l.signupPasswordAgainLabel(), QStringLiteral("signup-password-again"));
  again.onChanged = [this](const QString&) {
    if (_tried) sync();
  };
  _again = new QkTextInput(again, _form);
  _checklist = new PasswordChecklist(checkPasswordRule(QString()), _wide ? 3 : 1, _form);
  _passwords = new QGridLayout();
  _passwords->setContentsMargins(0, 0, 0, 0);
  _passwords->setHorizontalSpacing(16);
  _passwords->setVerticalSpacing(10);
  f->addLayout(_passwords);
  placePasswords();
  f->addSpacing(14);

  _countrySlot = slot(f);
  f->addSpacing(18);
  AccountOptionTilesSpec choices;
  choices.state = _options;
  _choices = new AccountOptionTiles(l, choices, _form);
  _choices->setObjectName(QStringLiteral("signup-choices"));
  f->addWidget(_choices);
  _termsSlot = slot(f);
  _bannerSlot = slot(f);
  f->addSpacing(20);
  _submit = new QkButton(l.signupSubmit(), QkButtonVariant::primary, _form);
  _submit->setObjectName(QStringLiteral("signup-submit"));
  _submit->setExpand(true);
  f->addWidget(_submit);
  auto* note = new QkTextView(QString(), ui(12), QkColorRole::textSecondary, _form);
  note->setObjectName(QStringLiteral("signup-note"));
  note->setAlignment(Qt::AlignHCenter);
  note->setContentsMargins(0, 8, 0, 0);
  _note = note;
  f->addWidget(_note);
  _bodyColumn->addWidget(_form);
}

void SignupScreen::placePasswords() {
  if (!_passwords) return;
  for (QWidget* w : {static_cast<QWidget*>(_password), static_cast<QWidget*>(_again), static_cast<QWidget*>(_checklist)})
    _passwords->removeWidget(w);
  if (_wide) {
    _passwords->addWidget(_password, 0, 0, Qt::AlignTop);
    _passwords->addWidget(_again, 0, 1, Qt::AlignTop);
    _passwords->addWidget(_checklist, 1, 0, 1, 2);
  } else {
    _passwords->addWidget(_password, 0, 0);
    _passwords->addWidget(_checklist, 1, 0);
    _passwords->addWidget(_again, 2, 0);
  }
  const PasswordRule rule = checkPasswordRule(_password->text());
  // The checklist's column count is fixed at creation: make a new one.
  auto* fresh = new PasswordChecklist(rule, _wide ? 3 : 1, _form);
  delete _passwords->replaceWidget(_checklist, fresh);  // the layout's old item, not the widget
  _checklist->deleteLater();
  _checklist->hide();
  _checklist = fresh;
}

void SignupScreen::sync() {
  if (!_form) return;
  syncBody();
  if (!_form->isVisible() && _card) return;
  const AppLocalizations& l = textsAt(this);
  const SignupStatus s = status();
  const bool isBusy = busy();
  const SignupFailed* failed = failedOf(s);

  for (QkTextInput* field : {_name, _email, _password, _again}) {
    field->lineEdit()->setReadOnly(isBusy);
    field->box()->setFixedHeight(_wide ? 44 : 50);
  }
  const bool emailShown = _tried || (failed && failed->message == kEmailTaken);
  const std::optional<QString> emailMessage = emailShown ? emailError() : std::nullopt;
  _email->setMessage(emailMessage.value_or(QString()),
                     emailMessage == l.signupEmailTaken() ? QkSeverity::warning : QkSeverity::neutral);
  const bool passwordShown = _tried || (failed && (failed->message == kTooCommon || failed->message == kKinds));
  const std::optional<QString> passwordMessage = passwordShown ? passwordError() : std::nullopt;
  _password->setMessage(passwordMessage.value_or(QString()),
                        passwordMessage == l.signupPasswordCommon() ? QkSeverity::warning : QkSeverity::neutral);
  _again->setMessage(_tried ? passwordAgainError().value_or(QString()) : QString(), QkSeverity::neutral);
  _checklist->setRule(checkPasswordRule(_password->text()));

  rebuildCountry();
  AccountOptionTilesSpec choices;
  choices.state = _options;
  choices.groupId = _groupId;
  choices.depositE8 = _deposit;
  choices.wide = _wide;
  choices.busy = isBusy;
  choices.onGroupChosen = [this](const QString& g) {
    _groupId = g;
    sync();
  };
  choices.onDepositChosen = [this](int64_t d) {
    _deposit = d;
    sync();
  };
  choices.onRetry = [this] { loadOptions(); };
  _choices->setVisible(_options.phase != DemoOptionsState::Phase::unavailable);
  const DemoOptionsState& was = _choices->spec().state;
  const bool sameState = choices.state.phase == was.phase && choices.state.notVerified == was.notVerified &&
                         choices.state.options == was.options;
  if (!sameState || choices.groupId != _choices->spec().groupId ||
      choices.depositE8 != _choices->spec().depositE8 || choices.wide != _choices->spec().wide ||
      choices.busy != _choices->spec().busy) {
    _choices->setSpec(choices);
  }
  rebuildTerms();
  rebuildBanner();

  const bool loaded = _options.phase == DemoOptionsState::Phase::loaded;
  const bool enabled = !isBusy && loaded && !_groupId.isEmpty() && (!termsBoxApplies() || termsTicked());
  _submit->setLabel(sending() ? l.signupSubmitting() : l.signupSubmit());
  _submit->setBusy(sending());
  _submit->setSizes(_wide ? 44 : 50, _wide ? 14 : 16, 8);
  _submit->setOnPressed(enabled ? std::function<void()>([this] { submit(); }) : std::function<void()>());
  const bool noteShown = !isBusy && (!loaded || _groupId.isEmpty());
  auto* note = static_cast<QkTextView*>(_note);
  note->setText(_options.phase == DemoOptionsState::Phase::unavailable ? l.signupNoOutbox() : l.signupOptionsNotReady());
  _note->setVisible(noteShown);
}

void SignupScreen::syncBody() {
  std::shared_ptr<const v0::SignupResult> result = shownResult();
  if (!result) {
    if (_card) {
      _bodyColumn->removeWidget(_card);
      _card->hide();
      _card->deleteLater();
      _card = nullptr;
      _cardFor.reset();
    }
    _form->show();
    return;
  }
  _form->hide();
  if (_card && _cardFor == result) return;
  if (_card) {
    _bodyColumn->removeWidget(_card);
    _card->hide();
    _card->deleteLater();
  }
  SignupDoneCardSpec spec;
  spec.login = QString::fromStdString(result->login());
  spec.wide = _wide;
  spec.buttonHeight = _wide ? 44 : 50;
  spec.buttonTextSize = _wide ? 14 : 16;
  spec.loginCopied = _loginCopied;
  _card = new SignupDoneCard(textsAt(this), spec, _bodyCard);
  _card->setObjectName(QStringLiteral("signup-done"));
  _card->setPhase(_loginPhase);
  connect(_card, &SignupDoneCard::loginCopiedChanged, this, [this] { _loginCopied = true; });
  connect(_card, &SignupDoneCard::logInNowPressed, this, [this] { logInNow(); });
  _cardFor = result;
  _bodyColumn->addWidget(_card);
  _card->show();
}

void SignupScreen::rebuildCountry() {
  const bool focused = _countryField && _countryField->isAncestorOf(QApplication::focusWidget());
  drop(_countrySlot, _countryField);
  const AppLocalizations& l = textsAt(this);
  CountryFieldSpec spec;
  spec.label = l.signupCountryLabel();
  spec.placeholder = l.signupCountryPlaceholder();
  spec.value = _country;
  spec.height = _wide ? 44 : 50;
  spec.message = _tried ? countryError().value_or(QString()) : QString();
  if (!busy()) spec.onTap = [this] { pickCountry(); };
  auto* field = new CountryField(spec, _form);
  _countryField = field;
  _countrySlot->addWidget(field);
  field->show();
  QWidget::setTabOrder(_again->lineEdit(), field->box());
  if (focused && spec.onTap) field->box()->setFocus(Qt::OtherFocusReason);
}

void SignupScreen::rebuildTerms() {
  const bool focused = _terms && _terms->isAncestorOf(QApplication::focusWidget());
  drop(_termsSlot, _terms);
  if (!termsBoxApplies()) return;
  const AppLocalizations& l = textsAt(this);
  const bool enabled = !busy();
  auto* box = new QWidget(_form);
  box->setObjectName(QStringLiteral("signup-terms"));
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, _wide ? 12 : 16, 0, 0);
  v->setSpacing(6);
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  const QString terms = l.signupTermsLink();
  const QString privacy = l.signupPrivacyLink();
  const QString sentence = l.signupTermsSentence(terms, privacy);
  auto toggle = [this] { toggleTerms(); };
  auto* tick = new TermsTick(termsTicked(), enabled, sentence, toggle, box);
  row->addWidget(tick, 0, Qt::AlignTop);
  // The sentence flows in lines over the width beside the box; plain text
  // may break wherever a line may (between words, between Chinese
  // characters), a link only as a whole.
  auto* words = new QkFlowBox(0, 0, box);
  words->setObjectName(QStringLiteral("signup-terms-sentence"));
  auto addPlain = [&](const QString& piece) {
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, piece);
    qsizetype from = 0;
    while (breaks.toNextBoundary() >= 0) {
      const qsizetype to = breaks.position();
      if (to > from) words->addChild(new TermsText(piece.mid(from, to - from), enabled, toggle, box));
      from = to;
    }
    if (from < piece.size()) words->addChild(new TermsText(piece.mid(from), enabled, toggle, box));
  };
  // The sentence cut at the first occurrence of each link text, in order.
  struct Cut {
    qsizetype at;
    QString text;
    QString link;
    QString key;
  };
  QList<Cut> cuts;
  const qsizetype t = sentence.indexOf(terms);
  if (t >= 0) cuts.append({t, terms, _brand->termsUrl, QStringLiteral("signup-terms-link")});
  const qsizetype p = sentence.indexOf(privacy);
  if (p >= 0) cuts.append({p, privacy, _brand->privacyUrl, QStringLiteral("signup-privacy-link")});
  std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.at < b.at; });
  qsizetype pos = 0;
  for (const Cut& c : cuts) {
    if (c.at < pos) continue;
    if (c.at > pos) addPlain(sentence.mid(pos, c.at - pos));
    if (c.link.isEmpty()) {
      addPlain(c.text);
    } else {
      const QString link = c.link;
      auto* a = new InlineLink(c.text, [this, link] { openDocument(link); }, 13, 500, box);
      a->setObjectName(c.key);
      words->addChild(a);
    }
    pos = c.at + c.text.size();
  }
  if (pos < sentence.size()) addPlain(sentence.mid(pos));
  row->addWidget(words, 1);
  v->addLayout(row);
  if (_termsRefused && !termsTicked()) {
    auto* prompt = new QkTextView(l.signupTermsPrompt(), ui(12.5, 500), QkColorRole::warning, box);
    prompt->setObjectName(QStringLiteral("signup-terms-prompt"));
    v->addWidget(prompt);
  }
  if (_failedLink) {
    auto* failed = new LinkOpenFailedNote(l.linkOpenFailedCopyAddress(), *_failedLink, QMargins(), box);
    failed->setObjectName(QStringLiteral("signup-link-failed"));
    v->addWidget(failed);
  }
  _terms = box;
  _termsSlot->addWidget(box);
  box->show();
  if (focused) tick->setFocus(Qt::OtherFocusReason);
}

void SignupScreen::rebuildBanner() {
  drop(_bannerSlot, _banner);
  QWidget* banner = statusBanner(status());
  if (!banner) return;
  auto* holder = new QWidget(_form);
  auto* v = new QVBoxLayout(holder);
  v->setContentsMargins(0, 16, 0, 0);
  banner->setParent(holder);
  v->addWidget(banner);
  _banner = holder;
  _bannerSlot->addWidget(holder);
  holder->show();
}

QWidget* SignupScreen::statusBanner(const SignupStatus& s) {
  const AppLocalizations& l = textsAt(this);
  auto button = [this](const QString& label, const QString& key) {
    auto* b = new QkButton(label, QkButtonVariant::outlined);
    b->setObjectName(key);
    b->setSizes(32, 13, 8);
    b->setOnPressed([this] {
      if (_outbox) _outbox->retryNow();
    });
    return b;
  };
  QkBannerSpec spec;
  QString key;
  if (std::holds_alternative<SignupWaiting>(s)) {
    spec.title = qkPlainSpans(l.signupWaitingTitle());
    spec.body = qkPlainSpans(l.signupWaitingBody());
    spec.actions = {button(l.signupWaitingRetry(), QStringLiteral("signup-retry-now"))};
    key = QStringLiteral("signup-banner-waiting");
  } else if (std::holds_alternative<SignupNotVerified>(s)) {
    spec.title = qkPlainSpans(l.signupNotVerifiedTitle());
    spec.body = qkPlainSpans(l.signupNotVerifiedBody());
    spec.tone = QkBannerTone::danger;
    spec.actions = {button(l.signupNotVerifiedRetry(), QStringLiteral("signup-retry-unverified"))};
    key = QStringLiteral("signup-banner-not-verified");
  } else if (std::holds_alternative<SignupPaused>(s)) {
    spec.title = qkPlainSpans(l.signupPaused());
    key = QStringLiteral("signup-banner-paused");
  } else if (const SignupFailed* f = failedOf(s)) {
    if (f->code == v0::ERROR_CODE_INTERNAL) {
      spec.title = qkPlainSpans(l.signupUnfinishedTitle());
      spec.body = qkPlainSpans(l.signupUnfinishedBody());
      spec.actions = {button(l.signupUnfinishedRetry(), QStringLiteral("signup-retry"))};
      key = QStringLiteral("signup-banner-unfinished");
      auto* banner = new QkBanner(spec);
      banner->setObjectName(key);
      auto* holder = new QWidget();
      auto* v = new QVBoxLayout(holder);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(4);
      v->addWidget(banner);
      auto* tip = new TextWithTip(QString(), l.signupUnfinishedTitle(), l.signupUnfinishedTip(), holder);
      tip->setObjectName(QStringLiteral("signup-unfinished-tip"));
      v->addWidget(tip, 0, Qt::AlignRight);
      return holder;
    }
    if (f->code == v0::ERROR_CODE_RATE_LIMITED) {
      spec.title = qkPlainSpans(l.signupRateLimitedTitle());
      spec.body = qkPlainSpans(l.signupRateLimitedBody());
      spec.tone = QkBannerTone::warning;
      key = QStringLiteral("signup-banner-rate-limited");
    } else if (f->message == kEmailTaken || f->message == kTooCommon || f->message == kTooShort ||
               f->message == kKinds) {
      return nullptr;
    } else if (f->message == kTerms && packHasTermsLink()) {
      return nullptr;
    } else {
      spec.title = qkPlainSpans(l.signupRefused(f->message));
      key = QStringLiteral("signup-banner-refused");
    }
  } else {
    return nullptr;
  }
  auto* banner = new QkBanner(spec);
  banner->setObjectName(key);
  return banner;
}

// ---- log in now ------------------------------------------------------------

void SignupScreen::logInNow() {
  std::shared_ptr<const v0::SignupResult> result = shownResult();
  if (!result || _loginPhase != SignupLoginPhase::idle) return;
  const std::optional<QString> password = _outbox ? _outbox->takePassword() : std::nullopt;
  if (!password) {
    _loginPhase = SignupLoginPhase::failed;
    if (_card) _card->setPhase(_loginPhase);
    return;
  }
  Connection& connection = ConnectionScope::of(this).connection();
  rememberAsDemo(*result);
  _loginPhase = SignupLoginPhase::loggingIn;
  _keptResult = result;
  if (_card) _card->setPhase(_loginPhase);
  _outbox->reset();
  connection.submitLogin(QString::fromStdString(result->login()), *password);
  stopListening();
  _connection = &connection;
  _connectionListener = connect(&connection.state(), &ObservableBase::changed, this, [this] { onConnectionState(); });
  onConnectionState();
}

void SignupScreen::stopListening() {
  QObject::disconnect(_connectionListener);
  _connectionListener = {};
  _connection = nullptr;
}

void SignupScreen::onConnectionState() {
  if (!_connection) return;
  using K = SessionState::Kind;
  const SessionStatePtr state = _connection->state().value();
  if (state->is(K::connecting)) return;
  Connection* connection = _connection;
  stopListening();
  if (state->is(K::connected)) {
    if (const auto& token = connection->sessionToken()) BiometricGateScope::storeFor(this).write(*token);
    return;
  }
  _loginPhase = SignupLoginPhase::failed;
  if (_card) _card->setPhase(_loginPhase);
}

void SignupScreen::rememberAsDemo(const v0::SignupResult& result) {
  SavedAccounts* accounts = SavedAccountsScope::maybeOf(this);
  if (!accounts) return;
  std::optional<QString> currency;
  std::optional<int64_t> leverage;
  if (_options.phase == DemoOptionsState::Phase::loaded) {
    for (const DemoGroupValue& g : _options.options.groups) {
      if (g.groupId == _groupId) {
        currency = g.currency;
        leverage = int64_t(g.leverage);
      }
    }
  }
  accounts->rememberDemo(result.account_id(), currency, leverage, QString::fromStdString(result.login()),
                         _name->text().trimmed());
}

}  // namespace qk
