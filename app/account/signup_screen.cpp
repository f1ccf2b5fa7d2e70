/*
 * Shows the demo sign-up form, or the done card in its place, following the status of the outbox.
 * The first show runs attach(), which subscribes to the outbox, builds the form and asks for the
 * app version and the account options. Handlers change a member and then call sync(), which
 * derives messages, banners and buttons again from the members and the status, so it can be
 * repeated at any time. submit() hands one checked request to the outbox. Once a result is there,
 * logInNow() passes the new login to the Connection and follows its state until it connects or
 * fails.
 */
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

// Amounts are integers with eight decimal places: 10,000 * 100,000,000 gives this value. It is
// preselected when the server offers it.
constexpr int64_t kPreferredDeposit = 1'000'000'000'000;  // 10,000 units

// These refusals are recognised by their exact text, so the strings have to match the gateway's
// letter for letter. With another wording a refusal ends in the general banner instead of beside
// its field.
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

// The pointer reaches into s, so callers keep the status in a local variable for as long as they
// use the result.
const SignupFailed* failedOf(const SignupStatus& s) { return std::get_if<SignupFailed>(&s); }

bool isTermsRefusal(const SignupStatus& s) {
  const SignupFailed* f = failedOf(s);
  return f && f->message == kTerms;
}

// The terms checkbox: a rounded box with a check mark while ticked.
class TermsTick final : public QkPressable {
 public:
  TermsTick(std::function<void()> onToggle, QWidget* parent) : QkPressable(parent), _onToggle(std::move(onToggle)) {
    setObjectName(QStringLiteral("signup-terms-box"));
    setFixedSize(22, 22);
    qkOnThemeChange(this, [this] { update(); });
    setState(false, true, QString());
  }
  // The tick is pushed in from outside. A tap only calls _onToggle, and the mark changes when the
  // screen's next sync arrives here, so the box cannot disagree with the screen.
  void setState(bool value, bool enabled, const QString& label) {
    _value = value;
    _enabled = enabled;
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(label);
    setProperty("checked", value);
    update();
  }
  bool value() const { return _value; }

 protected:
  bool canTap() const override { return _enabled; }
  void onTap() override {
    if (_onToggle) _onToggle();
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Auto-repeat is ignored so that a held key toggles once instead of flickering.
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
  bool _value = false;
  bool _enabled = true;
  std::function<void()> _onToggle;
};

// A plain piece of the terms sentence, never broken inside; a tap toggles
// the box.
class TermsText final : public QkPressable {
 public:
  TermsText(std::function<void()> onToggle, QWidget* parent)
      : QkPressable(parent), _view(new QkTextView(QString(), ui(13, 400, 1.4), QkColorRole::textPrimary, this)),
        _onToggle(std::move(onToggle)) {
    setObjectName(QStringLiteral("signup-terms-text"));
    _view->setMode(QkTextView::Mode::singleLine);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_view);
    // The inner text lets the mouse through, so the press reaches this widget, which does the
    // toggling.
    _view->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setText(const QString& text) {
    _view->setText(text);
    // The piece's size follows its text, so the surrounding layout has to ask for the size again.
    updateGeometry();
  }
  void setTapEnabled(bool enabled) { _enabled = enabled; }

 protected:
  bool canTap() const override { return _enabled; }
  void onTap() override {
    if (_onToggle) _onToggle();
  }

 private:
  QkTextView* _view;
  bool _enabled = true;
  std::function<void()> _onToggle;
};

// The form's card on a wide layout; nothing painted on a narrow one.
class BodyCard final : public QWidget {
 public:
  explicit BodyCard(QWidget* parent) : QWidget(parent) { qkOnThemeChange(this, [this] { update(); }); }
  void setCard(bool card) {
    _card = card;
    // Needs the card's layout to exist already, which is why buildFrame() makes the column before
    // it first calls this.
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

// The terms box: the checkbox and the sentence with its links, the prompt
// after a terms refusal and the failed-link note. Made once; a new state or
// language reaches the same widgets, so the focus on a link or the box stays.
class SignupTermsBox final : public QWidget {
 public:
  struct State {
    bool ticked = false;
    bool enabled = true;
    bool wide = true;
    bool prompt = false;
    std::optional<QString> failedLink;
  };

  // Both addresses are copied, so the box does not depend on the brand object after construction.
  SignupTermsBox(const BrandPack& brand, std::function<void()> onToggle, std::function<void(const QString&)> open,
                 QWidget* parent)
      : QWidget(parent), _termsUrl(brand.termsUrl), _privacyUrl(brand.privacyUrl), _onToggle(std::move(onToggle)),
        _open(std::move(open)) {
    setObjectName(QStringLiteral("signup-terms"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 12, 0, 0);
    _column->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    _tick = new TermsTick(_onToggle, this);
    row->addWidget(_tick, 0, Qt::AlignTop);
    // The sentence flows in lines over the width beside the box; plain text
    // may break wherever a line may (between words, between Chinese
    // characters), a link only as a whole.
    _words = new QkFlowBox(0, 0, this);
    _words->setObjectName(QStringLiteral("signup-terms-sentence"));
    row->addWidget(_words, 1);
    _column->addLayout(row);
    _prompt = new QkTextView(QString(), ui(12.5, 500), QkColorRole::warning, this);
    _prompt->setObjectName(QStringLiteral("signup-terms-prompt"));
    _prompt->hide();
    _column->addWidget(_prompt);
    _failed = new LinkOpenFailedNote(QString(), QString(), QMargins(), this);
    _failed->setObjectName(QStringLiteral("signup-link-failed"));
    _failed->hide();
    _column->addWidget(_failed);
  }

  void set(const State& state) {
    const AppLocalizations& l = textsAt(this);
    _column->setContentsMargins(0, state.wide ? 12 : 16, 0, 0);
    const QString terms = l.signupTermsLink();
    const QString privacy = l.signupPrivacyLink();
    const QString sentence = l.signupTermsSentence(terms, privacy);
    // The sentence is cut again only when its text differs. A sync that changes just the tick
    // leaves the pieces and the tab order alone.
    if (sentence != _sentence) cut(sentence, terms, privacy);
    // The sentence is spread over many small widgets, so the box carries the whole of it as its
    // accessible name.
    _tick->setState(state.ticked, state.enabled, sentence);
    for (TermsText* piece : _plain) piece->setTapEnabled(state.enabled);
    _prompt->setText(l.signupTermsPrompt());
    _prompt->setVisible(state.prompt);
    _failed->setCaption(l.linkOpenFailedCopyAddress());
    // The address is replaced only when there is one; otherwise the old text stays in the hidden
    // note.
    if (state.failedLink) _failed->setAddress(*state.failedLink);
    _failed->setVisible(bool(state.failedLink));
  }

 private:
  // The sentence cut at the first occurrence of each link text, in order,
  // onto the pieces already made (more are made when a language needs them).
  void cut(const QString& sentence, const QString& terms, const QString& privacy) {
    _sentence = sentence;
    QList<QWidget*> order;
    int plainUsed = 0;
    auto addPlain = [&](const QString& piece) {
      auto take = [&](const QString& text) {
        // Pieces are reused from the front and the pool only grows: a language with nine pieces
        // after one with six makes three more.
        if (plainUsed == _plain.size()) _plain.append(new TermsText(_onToggle, _words));
        TermsText* t = _plain[plainUsed++];
        t->setText(text);
        order.append(t);
      };
      QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, piece);
      qsizetype from = 0;
      while (breaks.toNextBoundary() >= 0) {
        const qsizetype to = breaks.position();
        if (to > from) take(piece.mid(from, to - from));
        from = to;
      }
      // Keeps whatever follows the last boundary, so no part of the text is lost.
      if (from < piece.size()) take(piece.mid(from));
    };
    auto link = [this](InlineLink*& slot, const QString& text, const QString& url, const QString& key) {
      // A link is made once and later only given new text. The address it captured stays right
      // because the box's addresses do not change after construction.
      if (!slot) {
        slot = new InlineLink(text, [this, url] { _open(url); }, 13, 500, _words);
        slot->setObjectName(key);
      }
      slot->setText(text);
      return slot;
    };
    struct Cut {
      qsizetype at;
      QString text;
      bool terms;
    };
    QList<Cut> cuts;
    // A link text that does not occur in the sentence makes no cut: the sentence is still shown
    // whole, without that link.
    if (const qsizetype t = sentence.indexOf(terms); t >= 0) cuts.append({t, terms, true});
    if (const qsizetype p = sentence.indexOf(privacy); p >= 0) cuts.append({p, privacy, false});
    // Languages may name the privacy notice before the terms, so the cuts are put in the order of
    // the sentence.
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.at < b.at; });
    qsizetype pos = 0;
    for (const Cut& c : cuts) {
      // With a link at 15 of length 5, pos becomes 20: a second one at 25 leaves 20 to 25 as plain
      // text, while one at 18 overlaps the first and is skipped.
      if (c.at < pos) continue;
      if (c.at > pos) addPlain(sentence.mid(pos, c.at - pos));
      const QString& url = c.terms ? _termsUrl : _privacyUrl;
      // Without an address the words stay in the sentence as plain text, which toggles the box
      // like the rest.
      if (url.isEmpty()) {
        addPlain(c.text);
      } else if (c.terms) {
        order.append(link(_termsLink, c.text, url, QStringLiteral("signup-terms-link")));
      } else {
        order.append(link(_privacyLink, c.text, url, QStringLiteral("signup-privacy-link")));
      }
      pos = c.at + c.text.size();
    }
    if (pos < sentence.size()) addPlain(sentence.mid(pos));
    _words->setChildren(order);
    // The links come right after the box when Tab moves on.
    QWidget* before = _tick;
    for (QWidget* w : order) {
      // Only the links are chained; the plain pieces are passed over.
      if (w != _termsLink && w != _privacyLink) continue;
      placeInFocusChainAfter(before, w);
      before = w;
    }
    // The box's height follows the new lines at once, as a box made anew would.
    _column->invalidate();
    _column->activate();
  }

  QString _termsUrl;
  QString _privacyUrl;
  std::function<void()> _onToggle;
  std::function<void(const QString&)> _open;
  QVBoxLayout* _column = nullptr;
  TermsTick* _tick = nullptr;
  QkFlowBox* _words = nullptr;
  QList<TermsText*> _plain;
  InlineLink* _termsLink = nullptr;
  InlineLink* _privacyLink = nullptr;
  QString _sentence;
  QkTextView* _prompt = nullptr;
  LinkOpenFailedNote* _failed = nullptr;
};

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

// The outbox, the api and the brand are borrowed and may be null. Only the frame is made here; the
// form waits for the first show, so code that can run earlier has to check _form.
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
  // The back button belongs to the frame, so it exists before the form does.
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
  // Field messages, banners and the submit label are not set above; sync() fetches them in the new
  // language.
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
  // The wide look is only a start value; attach() sets it again from the measured width.
  static_cast<BodyCard*>(_bodyCard)->setCard(true);
}

SignupScreen::~SignupScreen() {
  // Ended first, so that a coroutine resumed later stops at its token and onOutboxStatus() returns
  // early while the rest is taken down.
  _life.end();
  QObject::disconnect(_outboxListener);
  stopListening();
}



void SignupScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(QkStyleContext::qk(this).bg));
}

void SignupScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Runs at every show; attach() lets only the first one through.
  attach();
}

void SignupScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // 640 pixels and more is the wide layout, 639 the narrow one. Only crossing that line rearranges
  // anything.
  const bool wide = width() >= 640;
  if (wide == _wide && _form) return;
  _wide = wide;
  // Before the form exists the width is merely noted; attach() measures it again.
  if (!_form) return;
  static_cast<BodyCard*>(_bodyCard)->setCard(_wide);
  _bodyCard->setMaximumWidth(_wide ? 576 : 480);
  placePasswords();
  // The same sizes as syncBody() gives a new card, so a resized card and a fresh one look alike.
  if (_card) _card->setSizes(_wide, _wide ? 44 : 50, _wide ? 14 : 16);
  sync();
}

void SignupScreen::attach() {
  if (_attached) return;
  _attached = true;
  _wide = width() >= 640;
  static_cast<BodyCard*>(_bodyCard)->setCard(_wide);
  _bodyCard->setMaximumWidth(_wide ? 576 : 480);
  // Without an outbox or api the form is still shown, but in the unavailable phase: the account
  // choices are hidden, a note says why, and submit() does nothing.
  if (!_outbox || !_api) {
    _options = {DemoOptionsState::Phase::unavailable, false, {}};
    buildForm();
    sync();
    return;
  }
  // Subscribed before the status is read below, so no change can fall between the two.
  _outboxListener = connect(&_outbox->status(), &ObservableBase::changed, this, [this] { onOutboxStatus(); });
  buildForm();
  const SignupStatus s = _outbox->status().value();
  // A status left from an earlier visit sends no change signal, so these two, which need more than
  // a sync(), are handled by hand. It waits for the event loop because the handler may navigate
  // away, which should not happen inside the show event.
  if (std::holds_alternative<SignupPaused>(s) || isTermsRefusal(s)) {
    QTimer::singleShot(0, this, [this] { onOutboxStatus(); });
  }
  // Dropping the task object does not stop the coroutine: it runs on by itself and checks its life
  // token when it resumes.
  auto ask = askVersion();
  Q_UNUSED(ask);
  loadOptions();
  sync();
}

std::shared_ptr<const v0::SignupResult> SignupScreen::shownResult() const {
  // The kept result comes first because logInNow() resets the outbox, which drops SignupDone.
  // Without it the form would come back in the middle of the login.
  if (_keptResult) return _keptResult;
  const SignupStatus s = status();
  if (const SignupDone* done = std::get_if<SignupDone>(&s)) return done->result;
  return nullptr;
}

SignupStatus SignupScreen::status() const { return _outbox ? _outbox->status().value() : SignupStatus{SignupIdle{}}; }

// True while the outbox holds a request it will send again, including one held after a failed
// verification. The form stays locked then, because a retry sends the held request and not what
// the fields say.
bool SignupScreen::busy() const {
  const SignupStatus s = status();
  return std::holds_alternative<SignupSending>(s) || std::holds_alternative<SignupWaiting>(s) ||
         std::holds_alternative<SignupNotVerified>(s);
}

// Narrower than busy(): after a failed verification nothing is on its way, so the submit button
// does not look as if it were working.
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
  const QkLifeToken life = _life.token();
  // The old options are dropped for the time of loading, which keeps submit() and its button off
  // until a fresh answer is in.
  _options = {DemoOptionsState::Phase::loading, false, {}};
  sync();
  const QString brandId = _brand ? _brand->id : QStringLiteral("demo");
  std::optional<v0::DemoOptions> answer;
  bool notVerified = false;
  // The caller drops this task, so an exception that escaped would reach nobody and the screen
  // would stay in the loading phase. Each failure caught here is logged and ends in loadFailed,
  // which keeps apart a server that was not verified.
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
  // The screen may have gone during the await; no member is touched before this check.
  if (!life) co_return;
  if (!answer) {
    _options = {DemoOptionsState::Phase::loadFailed, notVerified, {}};
    sync();
    co_return;
  }
  const DemoOptionsValue value = DemoOptionsValue::fromWire(*answer);
  _options = {DemoOptionsState::Phase::loaded, false, value};
  // If this differs from the version that was ticked, termsTicked() turns false and the user has
  // to tick again.
  _termsVersion = value.termsVersion;
  // A group picked before a reload is kept; the first one offered is only the start value.
  if (_groupId.isEmpty() && !value.groups.isEmpty()) _groupId = value.groups.first().groupId;
  if (!_deposit) {
    // With 1,000 and 5,000 on offer the preferred 10,000 is missing, so the first, 1,000, is
    // selected.
    if (value.depositsE8.contains(kPreferredDeposit)) _deposit = kPreferredDeposit;
    else if (!value.depositsE8.isEmpty()) _deposit = value.depositsE8.first();
  }
  sync();
}

QCoro::Task<void> SignupScreen::askVersion() {
  PreLoginUpdates* preLogin = ConnectionScope::preLoginOf(this);
  // Asked once per screen. The flag is set before the await, so a call during the wait returns
  // here as well.
  if (_versionAsked || !preLogin) co_return;
  _versionAsked = true;
  const QkLifeToken life = _life.token();
  auto asking = preLogin->ask([life] { return life.alive(); });
  const std::optional<v0::AppVersionInfo> answer = co_await std::move(asking);
  if (!life || !answer || !answer->refused()) co_return;
  // The done card shows the new login number, so a screen that already has a result is not
  // replaced by the update notice.
  if (_keptResult || std::holds_alternative<SignupDone>(status())) co_return;
  emit navigateTo(QStringLiteral("/update-required-before-login"));
}

void SignupScreen::onOutboxStatus() {
  // Guards against a change signalled while the screen is being destroyed.
  if (_life.ended()) return;
  const SignupStatus s = status();
  if (isTermsRefusal(s) && packHasTermsLink()) {
    // Leaves the outbox idle, so the change this signals leads to no more than a sync(). The kept
    // password goes too; the next submit() sets it again.
    _outbox->reset();
    // The old tick was for terms the gateway did not accept. Loading the options again brings the
    // version now in force, and the prompt stays until the user ticks that one.
    _tickedTermsVersion.reset();
    _termsRefused = true;
    loadOptions();
    return;
  }
  if (std::holds_alternative<SignupPaused>(s)) {
    // Without a host to navigate, the paused banner stays.
    if (receivers(SIGNAL(navigateTo(QString))) > 0) {
      // Reset before leaving: a paused status left behind would make attach() navigate away again
      // on the next visit.
      _outbox->reset();
      emit navigateTo(QStringLiteral("/limited-notice"));
      return;
    }
  }
  sync();
}

bool SignupScreen::packHasTermsLink() const { return _brand && !_brand->termsUrl.isEmpty(); }

// The box needs a link from the brand and a version from the server. The version outlives a
// reload, so the box does not vanish while the options are loading again.
bool SignupScreen::termsBoxApplies() const {
  return packHasTermsLink() && !_termsVersion.isEmpty() && _options.phase != DemoOptionsState::Phase::unavailable;
}

// The tick is stored as the version it was given for, not as a flag: a tick for "1" counts as none
// once the server asks for "2".
bool SignupScreen::termsTicked() const { return _tickedTermsVersion && *_tickedTermsVersion == _termsVersion; }

std::optional<QString> SignupScreen::emailError() const {
  const AppLocalizations& l = textsAt(this);
  const QString email = _email->text().trimmed();
  if (!signupEmailShape(email)) return l.signupBadEmail();
  const SignupStatus s = status();
  // The refusal belongs to the address that was sent. Editing the field removes the message and
  // typing the same address again brings it back; both sides are trimmed, as submit() trims before
  // sending.
  if (const SignupFailed* f = failedOf(s); f && f->message == kEmailTaken && f->request &&
                                            QString::fromStdString(f->request->email()) == email) {
    return l.signupEmailTaken();
  }
  return std::nullopt;
}

std::optional<QString> SignupScreen::passwordError() const {
  const AppLocalizations& l = textsAt(this);
  const QString password = _password->text();
  // The local rule is checked first; what the gateway said matters only for a password that passes
  // it.
  if (auto e = passwordRuleError(l, checkPasswordRule(password), l.passwordRuleTooShort())) return e;
  const SignupStatus s = status();
  // As with the email, a refusal counts only while the field still holds the password that was
  // refused.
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
  // From now on the messages under the fields are shown. The sync() comes before the checks so
  // that they appear even when the submit stops at one of them.
  _tried = true;
  sync();
  if (emailError() || passwordError() || passwordAgainError() || countryError()) return;
  if (_groupId.isEmpty() || !_deposit) return;
  if (termsBoxApplies() && !termsTicked()) return;
  v0::SignupRequest r;
  // Each submit gets a new id. A retry by the outbox sends the same request object and so repeats
  // the id.
  r.set_client_request_id(newUuidV4().toStdString());
  r.set_name(_name->text().trimmed().toStdString());
  r.set_email(_email->text().trimmed().toStdString());
  // Unlike the name and the email, the password is sent exactly as typed: spaces at its ends are
  // part of it.
  r.set_password(_password->text().toStdString());
  r.set_country(_country->toStdString());
  r.set_brand_id((_brand ? _brand->id : QStringLiteral("demo")).toStdString());
  r.set_group_id(_groupId.toStdString());
  r.set_deposit_e8(*_deposit);
  // This is the version the user ticked: the check above has just found the two equal.
  if (termsBoxApplies()) r.set_accepted_terms_version(_termsVersion.toStdString());
  r.set_app_version(AppConfig::fromBuild().appVersion.toStdString());
  _outbox->submit(std::move(r));
}

void SignupScreen::pickCountry() {
  // Outside the loaded phase the picker is given an empty list of offered countries.
  const QStringList offered =
      _options.phase == DemoOptionsState::Phase::loaded ? _options.options.countries : QStringList();
  // The choice may arrive after the screen has gone, so the callback is tied to _life.
  qk::pickCountry(this, textsAt(this), _wide, offered, _country,
                  _life.guard([this](const QString& code) { setCountry(code); }));
}

void SignupScreen::toggleTerms() {
  // The held request already carries the version accepted when it was made, so the tick cannot
  // change under it.
  if (busy()) return;
  if (termsTicked()) {
    _tickedTermsVersion.reset();
  } else {
    _tickedTermsVersion = _termsVersion;
    // A new tick answers the refusal, so the prompt does not return if the box is cleared again.
    _termsRefused = false;
  }
  sync();
}

void SignupScreen::openDocument(const QString& link) {
  // The lambda captures nothing on purpose. Parameters are copied into the coroutine's frame,
  // while captures would die with the temporary lambda at the end of this statement. self is used
  // only after the token has been checked.
  [](SignupScreen* self, QkLifeToken life, QString link) -> QCoro::Task<void> {
    auto opening = openExternalLink(link);
    const bool ok = co_await std::move(opening);
    if (!life) co_return;
    // A link that opens clears the note left by an earlier failure.
    if (ok) self->_failedLink.reset();
    else self->_failedLink = addressShownFor(link);
    self->sync();
  }(this, _life.token(), link);
}

void SignupScreen::back() {
  // The outbox ignores a reset while it is sending or waiting. The request then goes on without
  // the screen, and the next visit finds its status.
  if (_outbox) _outbox->reset();
  emit navigateTo(QStringLiteral("/login"));
}

// ---- the form --------------------------------------------------------------

void SignupScreen::buildForm() {
  // Runs once, from attach(), and needs _wide to be set by then, since field heights and the
  // checklist's columns are taken from it. Later changes reach these widgets through sync(),
  // placePasswords() and applyTexts().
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
      // A logo that cannot be loaded gives a null pixmap; the brand's name then stands alone.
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
  // Also synced while a refusal is on show, even before a submit on this screen, because its
  // message depends on the address in the field.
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
  // Synced at every keystroke, with no submit needed first, because the checklist follows the
  // password as it is typed.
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
  // Needs both password fields, the checklist and the grid, so it comes after all of them are
  // made.
  placePasswords();
  f->addSpacing(14);

  CountryFieldSpec country;
  country.label = l.signupCountryLabel();
  country.placeholder = l.signupCountryPlaceholder();
  _countryField = new CountryField(country, _form);
  f->addWidget(_countryField);
  f->addSpacing(18);
  AccountOptionTilesSpec choices;
  choices.state = _options;
  _choices = new AccountOptionTiles(choices, _form);
  _choices->setObjectName(QStringLiteral("signup-choices"));
  f->addWidget(_choices);
  // The terms box, for a brand with terms; shown while it applies.
  if (packHasTermsLink()) {
    _terms = new SignupTermsBox(
        *_brand, [this] { toggleTerms(); }, [this](const QString& link) { openDocument(link); }, _form);
    // Hidden until syncTerms() finds a terms version, which comes with the options.
    _terms->hide();
    f->addWidget(_terms);
  }
  buildBanners(f);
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
  // The widgets leave their old cells before they get new ones. On the first call they are not in
  // the grid yet and the removal does nothing.
  for (QWidget* w : {static_cast<QWidget*>(_password), static_cast<QWidget*>(_again), static_cast<QWidget*>(_checklist)})
    _passwords->removeWidget(w);
  // Wide puts the two fields side by side with the checklist across both columns. Narrow puts the
  // checklist straight under the first password, ahead of the repeated one.
  if (_wide) {
    _passwords->addWidget(_password, 0, 0, Qt::AlignTop);
    _passwords->addWidget(_again, 0, 1, Qt::AlignTop);
    _passwords->addWidget(_checklist, 1, 0, 1, 2);
  } else {
    _passwords->addWidget(_password, 0, 0);
    _passwords->addWidget(_checklist, 1, 0);
    _passwords->addWidget(_again, 2, 0);
  }
  _checklist->setColumns(_wide ? 3 : 1);
}

void SignupScreen::sync() {
  if (!_form) return;
  // Decides first whether the form or the card is on show; the rest concerns the form alone.
  syncBody();
  // isVisible() is also false while the screen itself is not shown, so the card has to be there
  // too. Otherwise the sync before the first show would be skipped.
  if (!_form->isVisible() && _card) return;
  const AppLocalizations& l = textsAt(this);
  const SignupStatus s = status();
  const bool isBusy = busy();
  const SignupFailed* failed = failedOf(s);

  for (QkTextInput* field : {_name, _email, _password, _again}) {
    // Locked while the outbox holds a request, since edits would no longer reach it. Read-only
    // still lets the text be selected and copied.
    field->lineEdit()->setReadOnly(isBusy);
    field->box()->setFixedHeight(_wide ? 44 : 50);
  }
  // Messages stay hidden until the first submit, so nobody is corrected while still typing; a
  // refusal about this very field shows them as well.
  const bool emailShown = _tried || (failed && failed->message == kEmailTaken);
  const std::optional<QString> emailMessage = emailShown ? emailError() : std::nullopt;
  // The two messages of emailError() are told apart by their text: a taken address is a warning, a
  // malformed one stays neutral. No message compares unequal to both.
  _email->setMessage(emailMessage.value_or(QString()),
                     emailMessage == l.signupEmailTaken() ? QkSeverity::warning : QkSeverity::neutral);
  const bool passwordShown = _tried || (failed && (failed->message == kTooCommon || failed->message == kKinds));
  const std::optional<QString> passwordMessage = passwordShown ? passwordError() : std::nullopt;
  _password->setMessage(passwordMessage.value_or(QString()),
                        passwordMessage == l.signupPasswordCommon() ? QkSeverity::warning : QkSeverity::neutral);
  _again->setMessage(_tried ? passwordAgainError().value_or(QString()) : QString(), QkSeverity::neutral);
  _checklist->setRule(checkPasswordRule(_password->text()));

  syncCountry();
  AccountOptionTilesSpec choices;
  choices.state = _options;
  choices.groupId = _groupId;
  choices.depositE8 = _deposit;
  choices.wide = _wide;
  choices.busy = isBusy;
  // These callbacks read and set members through this and hold no state of their own, so an older
  // copy of them works just as well as a new one.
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
  // The tiles get a new spec only when something visible changed, so typing in another field does
  // not rebuild them. The callbacks are left out of the comparison.
  if (!sameState || choices.groupId != _choices->spec().groupId ||
      choices.depositE8 != _choices->spec().depositE8 || choices.wide != _choices->spec().wide ||
      choices.busy != _choices->spec().busy) {
    _choices->setSpec(choices);
  }
  syncTerms();
  syncBanner();

  const bool loaded = _options.phase == DemoOptionsState::Phase::loaded;
  // Wrong or empty fields do not turn the button off: pressing it is what makes their messages
  // appear. Only a held request, missing options, no group or unticked terms do.
  const bool enabled = !isBusy && loaded && !_groupId.isEmpty() && (!termsBoxApplies() || termsTicked());
  _submit->setLabel(sending() ? l.signupSubmitting() : l.signupSubmit());
  _submit->setBusy(sending());
  _submit->setSizes(_wide ? 44 : 50, _wide ? 14 : 16, 8);
  // An empty handler leaves the button without an action.
  _submit->setOnPressed(enabled ? std::function<void()>([this] { submit(); }) : std::function<void()>());
  // Explains a button that is off for want of options. Unticked terms show no note here, as the
  // box itself is in view.
  const bool noteShown = !isBusy && (!loaded || _groupId.isEmpty());
  auto* note = static_cast<QkTextView*>(_note);
  note->setText(_options.phase == DemoOptionsState::Phase::unavailable ? l.signupNoOutbox() : l.signupOptionsNotReady());
  _note->setVisible(noteShown);
}

void SignupScreen::syncBody() {
  std::shared_ptr<const v0::SignupResult> result = shownResult();
  // The result is gone, so the card makes way for the form. Clearing _cardFor lets a later result
  // build a new card.
  if (!result) {
    if (_card) {
      _bodyColumn->removeWidget(_card);
      _card->hide();
      // Deleted later rather than at once, because a sync can be started from one of the card's
      // own signals.
      _card->deleteLater();
      _card = nullptr;
      _cardFor.reset();
    }
    _form->show();
    return;
  }
  _form->hide();
  // Compared as the same object, not by content. logInNow() keeps this very result before it
  // resets the outbox, so the card survives the press of its own button.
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
  // Copy mark and login phase live on the screen, so a card made again continues where the last
  // one stopped.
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

void SignupScreen::syncCountry() {
  const AppLocalizations& l = textsAt(this);
  CountryFieldSpec spec;
  spec.label = l.signupCountryLabel();
  spec.placeholder = l.signupCountryPlaceholder();
  spec.value = _country;
  spec.height = _wide ? 44 : 50;
  spec.message = _tried ? countryError().value_or(QString()) : QString();
  // Without onTap the field does not open the picker, which locks it along with the other fields.
  if (!busy()) spec.onTap = [this] { pickCountry(); };
  _countryField->setSpec(spec);
}

void SignupScreen::syncTerms() {
  // A brand without a terms link has no box at all.
  if (!_terms) return;
  _terms->setVisible(termsBoxApplies());
  if (!termsBoxApplies()) return;
  SignupTermsBox::State state;
  state.ticked = termsTicked();
  state.enabled = !busy();
  state.wide = _wide;
  // The prompt goes as soon as the box is ticked for the version now in force.
  state.prompt = _termsRefused && !termsTicked();
  state.failedLink = _failedLink;
  _terms->set(state);
}

void SignupScreen::buildBanners(QVBoxLayout* column) {
  _bannerBox = new QWidget(_form);
  _bannerBox->setObjectName(QStringLiteral("signup-banners"));
  auto* v = new QVBoxLayout(_bannerBox);
  v->setContentsMargins(0, 16, 0, 0);
  v->setSpacing(0);
  // One banner of each kind is made ahead and hidden. syncBanner() finds them by these keys, so a
  // key changed here has to be changed there too, or its banner never shows.
  struct Kind {
    const char* key;
    QkBannerTone tone;
    const char* button;  // none: no button
    bool tip;
  };
  const Kind kinds[] = {
      {"signup-banner-waiting", QkBannerTone::neutral, "signup-retry-now", false},
      {"signup-banner-not-verified", QkBannerTone::danger, "signup-retry-unverified", false},
      {"signup-banner-unfinished", QkBannerTone::neutral, "signup-retry", true},
      {"signup-banner-paused", QkBannerTone::neutral, nullptr, false},
      {"signup-banner-rate-limited", QkBannerTone::warning, nullptr, false},
      {"signup-banner-refused", QkBannerTone::neutral, nullptr, false},
  };
  for (const Kind& k : kinds) {
    StatusBanner b;
    QkBannerSpec spec;
    spec.tone = k.tone;
    if (k.button) {
      b.button = new QkButton(QString(), QkButtonVariant::outlined);
      b.button->setObjectName(QString::fromLatin1(k.button));
      b.button->setSizes(32, 13, 8);
      // The buttons share one action: the outbox knows which request it holds. The unfinished
      // banner can offer it because pendingRequest() still returns the request after an internal
      // error.
      b.button->setOnPressed([this] {
        if (_outbox) _outbox->retryNow();
      });
      spec.actions = {b.button};
    }
    b.banner = new QkBanner(spec);
    b.banner->setObjectName(QString::fromLatin1(k.key));
    // The tip stands under its banner, so both go into a holder. root is whatever has to be shown
    // or hidden as a whole: the holder here, the banner itself otherwise.
    if (k.tip) {
      auto* holder = new QWidget(_bannerBox);
      auto* hv = new QVBoxLayout(holder);
      hv->setContentsMargins(0, 0, 0, 0);
      hv->setSpacing(4);
      hv->addWidget(b.banner);
      b.tip = new TextWithTip(QString(), QString(), QString(), holder);
      b.tip->setObjectName(QStringLiteral("signup-unfinished-tip"));
      hv->addWidget(b.tip, 0, Qt::AlignRight);
      b.root = holder;
    } else {
      b.banner->setParent(_bannerBox);
      b.root = b.banner;
    }
    b.root->hide();
    v->addWidget(b.root);
    _banners.append({QString::fromLatin1(k.key), b});
  }
  _bannerBox->hide();
  column->addWidget(_bannerBox);
}

void SignupScreen::syncBanner() {
  const AppLocalizations& l = textsAt(this);
  const SignupStatus s = status();
  QString key;
  QString title;
  QString body;
  QString button;
  if (std::holds_alternative<SignupWaiting>(s)) {
    key = QStringLiteral("signup-banner-waiting");
    title = l.signupWaitingTitle();
    body = l.signupWaitingBody();
    button = l.signupWaitingRetry();
  } else if (std::holds_alternative<SignupNotVerified>(s)) {
    key = QStringLiteral("signup-banner-not-verified");
    title = l.signupNotVerifiedTitle();
    body = l.signupNotVerifiedBody();
    button = l.signupNotVerifiedRetry();
  } else if (std::holds_alternative<SignupPaused>(s)) {
    key = QStringLiteral("signup-banner-paused");
    title = l.signupPaused();
  } else if (const SignupFailed* f = failedOf(s)) {
    // The code is looked at before the texts, as this refusal alone can be retried. A sign-up
    // answered with the wrong body arrives here too.
    if (f->code == v0::ERROR_CODE_INTERNAL) {
      key = QStringLiteral("signup-banner-unfinished");
      title = l.signupUnfinishedTitle();
      body = l.signupUnfinishedBody();
      button = l.signupUnfinishedRetry();
    } else if (f->code == v0::ERROR_CODE_RATE_LIMITED) {
      key = QStringLiteral("signup-banner-rate-limited");
      title = l.signupRateLimitedTitle();
      body = l.signupRateLimitedBody();
    } else if (f->message == kEmailTaken || f->message == kTooCommon || f->message == kTooShort ||
               f->message == kKinds) {
      // The field messages say it.
    } else if (f->message == kTerms && packHasTermsLink()) {
      // The terms prompt says it.
    } else {
      // Takes the refusals without a place of their own, among them a terms refusal for a brand
      // without a terms link, where no box could show the prompt.
      key = QStringLiteral("signup-banner-refused");
      title = l.signupRefused(f->message);
    }
  }
  // At most one banner matches the key; the others are hidden in the same pass, so an old one
  // cannot stay beside the new.
  for (const auto& [k, b] : _banners) {
    if (k != key) {
      b.root->hide();
      continue;
    }
    b.banner->setText(qkPlainSpans(title), body.isEmpty() ? QkRichText() : qkPlainSpans(body));
    if (b.button) b.button->setLabel(button);
    if (b.tip) b.tip->tip()->setTexts(l.signupUnfinishedTitle(), l.signupUnfinishedTip());
    b.root->show();
  }
  // With no banner the whole box is hidden, which also removes its 16 pixel top margin.
  _bannerBox->setVisible(!key.isEmpty());
}

// ---- log in now ------------------------------------------------------------

void SignupScreen::logInNow() {
  std::shared_ptr<const v0::SignupResult> result = shownResult();
  // The phase never goes back to idle, so a card gets one attempt, even if the button reports a
  // second press.
  if (!result || _loginPhase != SignupLoginPhase::idle) return;
  // Taking the password also removes it from the outbox. If none is left there, no login can be
  // sent and the card shows the failure at once.
  const std::optional<QString> password = _outbox ? _outbox->takePassword() : std::nullopt;
  if (!password) {
    _loginPhase = SignupLoginPhase::failed;
    if (_card) _card->setPhase(_loginPhase);
    return;
  }
  Connection& connection = ConnectionScope::of(this).connection();
  // Remembered before the login is tried, so the new account is on the list even if that fails.
  rememberAsDemo(*result);
  _loginPhase = SignupLoginPhase::loggingIn;
  // Has to stand before the reset below, which drops the result from the status: the card then
  // stays, fed from the kept copy. The password was taken out earlier for the same reason.
  _keptResult = result;
  if (_card) _card->setPhase(_loginPhase);
  _outbox->reset();
  connection.submitLogin(QString::fromStdString(result->login()), *password);
  stopListening();
  _connection = &connection;
  _connectionListener = connect(&connection.state(), &ObservableBase::changed, this, [this] { onConnectionState(); });
  // Looks at the state once by hand, as it may have moved before the listener was connected. This
  // relies on submitLogin() having left the earlier state: anything but connecting or connected
  // counts as a failure.
  onConnectionState();
}

void SignupScreen::stopListening() {
  // May be called with nothing connected: an empty handle disconnects nothing.
  QObject::disconnect(_connectionListener);
  _connectionListener = {};
  _connection = nullptr;
}

void SignupScreen::onConnectionState() {
  if (!_connection) return;
  using K = SessionState::Kind;
  const SessionStatePtr state = _connection->state().value();
  // Still under way, so the listener stays; any other state ends the watch below.
  if (state->is(K::connecting)) return;
  // Copied first because stopListening() clears the member, and the token is read afterwards.
  Connection* connection = _connection;
  stopListening();
  if (state->is(K::connected)) {
    // Without a session token nothing is stored. The phase stays at loggingIn, so the button
    // remains busy after a successful login.
    if (const auto& token = connection->sessionToken()) BiometricGateScope::storeFor(this).write(*token);
    return;
  }
  _loginPhase = SignupLoginPhase::failed;
  if (_card) _card->setPhase(_loginPhase);
}

void SignupScreen::rememberAsDemo(const v0::SignupResult& result) {
  SavedAccounts* accounts = SavedAccountsScope::maybeOf(this);
  // Without saved accounts around this screen nothing is remembered, and the login goes on
  // regardless.
  if (!accounts) return;
  std::optional<QString> currency;
  std::optional<int64_t> leverage;
  // Currency and leverage come from the group chosen on the form. If the options are not loaded or
  // the group is not among them, both stay empty and the account is saved without them.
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
