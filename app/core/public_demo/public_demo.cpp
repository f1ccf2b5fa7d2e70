/*
 * Makes the public-demo flag available down the widget tree and builds what depends on it: changed
 * wording, the band above the content, and the notice before first launch or signup. Lookups climb
 * from a widget to the nearest PublicDemoScope, so a widget needs its parent before it asks.
 * DemoBandHost also follows the session and profile, to show the band for a demo account. Whether
 * the notice was seen is kept as a marker file, reached through the file worker.
 */
#include "core/public_demo/public_demo.h"
#include "l10n/texts_at.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QVBoxLayout>
#include <stdexcept>

#include "brand/brand_scope.h"
#include "core/connection/async_limit.h"
#include "core/connection/screens/gate_parts.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/platform/file_worker.h"
#include "core/routing/gate_routes.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {


// A null pointer skips the rethrow and, like an exception not derived from std::exception, ends as
// "unknown error".
QString errorText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

}  // namespace

PublicDemoScope::PublicDemoScope(QWidget* host, bool on, std::function<void()> continueFirstLaunch)
    : QObject(host), _on(on), _continue(std::move(continueFirstLaunch)) {}

// The signal is held back only when the flag is unchanged and neither the old nor the new
// continuation is set.
void PublicDemoScope::update(bool on, std::function<void()> continueFirstLaunch) {
  // Functions cannot be compared: a new continuation always counts.
  const bool differs = on != _on || bool(continueFirstLaunch) || bool(_continue);
  // Both fields are stored before the signal, so a slot that calls isOn or firstLaunchContinue
  // already gets the new values.
  _on = on;
  _continue = std::move(continueFirstLaunch);
  if (differs) emit changed();
}

// Starts at the widget itself and looks only at direct children on each level, because a scope is
// a child object of its host. The innermost scope therefore wins, and a scope deeper inside a
// sibling is not picked up.
PublicDemoScope* PublicDemoScope::nearest(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* s = w->findChild<PublicDemoScope*>(QString(), Qt::FindDirectChildrenOnly)) return s;
  }
  return nullptr;
}

bool PublicDemoScope::isOn(const QWidget* context) {
  const PublicDemoScope* s = nearest(context);
  return s && s->_on;
}

// Returns a copy, which stays callable even if the scope is updated or destroyed while it runs.
// Empty when there is no scope or no continuation.
std::function<void()> PublicDemoScope::firstLaunchContinue(const QWidget* context) {
  const PublicDemoScope* s = nearest(context);
  return s ? s->_continue : std::function<void()>();
}

QString demoWords(const QWidget* context, const QString& normal, const QString& demo) {
  return PublicDemoScope::isOn(context) ? demo : normal;
}

QString balanceLabelFor(const QWidget* context, const QString& usual) {
  return PublicDemoScope::isOn(context) ? textsAt(context).publicDemoVirtualBalance() : usual;
}

// An empty function falls back to the application support folder. The function is kept, not its
// result, so the folder is asked for on each path() call.
FileDemoNoticeStore::FileDemoNoticeStore(std::function<QString()> folder)
    : _folder(folder ? std::move(folder) : std::function<QString()>(&appSupportDirectory)) {}

QString FileDemoNoticeStore::path() const { return QDir(_folder()).filePath(kFileName); }

QCoro::Task<bool> FileDemoNoticeStore::seen() {
  // The path is worked out in the capture, before the job is handed over, so the job itself
  // touches no member of the store.
  auto looking = fileWork<bool>([file = path()] { return QFileInfo::exists(file); });
  const bool seen = co_await std::move(looking);
  co_return seen;
}

// Creates the folder when needed and throws on any failure, which reaches the caller at its await.
// Marking twice simply rewrites the file.
QCoro::Task<void> FileDemoNoticeStore::markSeen() {
  auto marking = onFileWorker([file = path()] {
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) throw std::runtime_error("the folder cannot be made");
    QFile out(file);
    // QFile buffers its writes, so a full disk may show only at the flush; that is why the flush
    // is part of the check. The content does not matter to seen(), which tests only that the file
    // exists.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write("1") != 1 || !out.flush()) {
      throw std::runtime_error("the marker file cannot be written");
    }
  });
  co_await std::move(marking);
}

// Gives the store five seconds, so a stuck disk cannot hold up the caller for longer. A timeout or
// an error counts as not seen: showing the notice once too often is preferred to skipping it.
QCoro::Task<bool> demoNoticeDue(DemoNoticeStore& store, Clock& clock) {
  auto read = store.seen();
  Limited<bool> seen = co_await awaitWithin(clock, std::chrono::milliseconds(5000), std::move(read));
  if (seen.ok()) co_return !*seen.value;
  const QString why = seen.timedOut ? QStringLiteral("no answer within 5 s") : errorText(seen.error);
  logLine(QStringLiteral("startup: WARNING: the demo notice store could not be read (") + why +
          QStringLiteral("); the notice is shown."));
  co_return true;
}

DemoBand::DemoBand(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("public-demo-banner"));
  setAccessibleName(text());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  qkOnThemeChange(this, [this] { update(); });
}

QString DemoBand::text() const { return textsAt(this).publicDemoBand(); }

// The vertical size policy is Fixed, so this height is the one the layout gives the band; the
// width is only a hint, as the band expands.
QSize DemoBand::sizeHint() const {
#ifdef Q_OS_MACOS
  return {200, 37};
#else
  return {200, 24};
#endif
}

void DemoBand::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.fillRect(rect(), t.color(QkColorRole::surfaceRaised));
  // The bottom pixel row is the divider, and the text below is centred or placed in the remaining
  // height: of 24 pixels, row 23 is the line and 23 are left for the text.
  p.fillRect(QRect(0, height() - 1, width(), 1), t.color(QkColorRole::divider));
  const QkTextStyle style = QkText::ui(12, {.color = {}, .height = {}, .letterSpacingEm = 0, .weight = 600});
  style.drawIn(p, QRectF(0, 0, width(), height() - 1), text(), t.color(QkColorRole::textPrimary));
}

// Both observables may be null: without a state the band depends on publicDemo alone, and without
// a profile no account counts as demo. The content, when given, becomes a child of this host and
// takes all the height the band leaves.
DemoBandHost::DemoBandHost(Observable<SessionStatePtr>* state, ProfileValue* profile, bool publicDemo,
                           QWidget* content, QWidget* parent)
    : QWidget(parent), _state(state), _profile(profile), _publicDemo(publicDemo), _content(content) {
  setObjectName(QStringLiteral("demo-band-host"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _band = new DemoBand(this);
  layout->addWidget(_band);
  if (content) {
    content->setParent(this);
    layout->addWidget(content, 1);
  }
  if (_state) connect(_state, &ObservableBase::changed, this, [this] { _recompute(); });
  if (_profile) connect(_profile, &ObservableBase::changed, this, [this] { _recompute(); });
  // Decided before the visibility is set, because showsBand() reads _demo. Later changes go
  // through _recompute().
  _demo = _decide();
  _band->setVisible(showsBand());
}

bool DemoBandHost::showsBand() const { return _publicDemo || _demo; }

// The profile is consulted only when connected with a non-zero account and a loaded profile; until
// then a connected session counts as not demo.
bool DemoBandHost::_decide() const {
  if (!_state) return false;
  const SessionState& s = *_state->value();
  if (s.is(SessionState::Kind::connected) && s.accountId() != 0 && _profile && _profile->value()) {
    return _profile->value()->is_demo();
  }
  // Keeps the last answer, so a demo account's band does not vanish and shift the content during a
  // short loss of connection.
  if (s.is(SessionState::Kind::reconnecting)) return _demo;
  return false;
}

void DemoBandHost::_recompute() {
  const bool next = _decide();
  // Session and profile signal often without changing the answer; the band is touched only when it
  // flips.
  if (next == _demo) return;
  _demo = next;
  _band->setVisible(showsBand());
}

DemoNoticeView::DemoNoticeView(std::function<void()> onContinue, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _onContinue(std::move(onContinue)), _onBack(std::move(onBack)) {
  setObjectName(QStringLiteral("demo-notice-view"));
  // Without a theme above, the view installs its own with the neutral accent, keeping the light or
  // dark brightness found for the parent. This comes before build(), which creates the themed
  // parts.
  if (!QkStyleContext::hasTheme(parent)) {
    const bool light = QkStyleContext::theme(parent).brightness() == QkBrightness::light;
    QkThemeHost::install(this, light ? AppTheme::light(AppTheme::kNeutralAccent)
                                     : AppTheme::dark(AppTheme::kNeutralAccent));
  }
  build();
  qkOnThemeChange(this, [this] { update(); });
}

// Runs once, from the constructor. Later text changes go through the binding at the end, which
// updates the existing widgets, so focus and layout survive a language change.
void DemoNoticeView::build() {
  const AppLocalizations& l = textsAt(this);
  QList<QWidget*> parts;
  if (const BrandPack* brand = BrandScope::maybeOf(this)) {
    // Centred over the centred notice, as on the other gate screens.
    parts << new GateBrandHeader(*brand);
  }
  auto* text = new QkTextView(l.publicDemoNotice(), QkText::ui(16, {.color = {}, .height = 1.4, .letterSpacingEm = 0, .weight = 600}),
                              QkColorRole::textPrimary);
  text->setObjectName(QStringLiteral("demo-notice"));
  text->setAlignment(Qt::AlignHCenter);
  auto* go = new QkButton(l.publicDemoContinue(), QkButtonVariant::primary);
  go->setObjectName(QStringLiteral("demo-notice-continue"));
  go->setHeight(40);
  go->setExpand(true);
  // Callbacks are looked up at the press, and an empty one makes the button do nothing.
  go->setOnPressed([this] {
    if (_onContinue) _onContinue();
  });
  auto* back = new QkButton(l.publicDemoBack(), QkButtonVariant::secondary);
  back->setObjectName(QStringLiteral("demo-notice-back"));
  back->setHeight(40);
  back->setExpand(true);
  back->setOnPressed([this] {
    if (_onBack) _onBack();
  });
  parts << text << go << back;
  auto* frame = new GateLayout(parts, this);
  frame->setMaxWidth(360);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  // A language or numbers-font change: the same widgets take the new texts.
  qkBindTexts(this, [text, go, back](const AppLocalizations& t) {
    text->setText(t.publicDemoNotice());
    go->setLabel(t.publicDemoContinue());
    back->setLabel(t.publicDemoBack());
  });
}

void DemoNoticeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::qk(this).color(QkColorRole::bg));
}

// Back leads to the login page. Continue runs the continuation of the nearest scope, or goes to
// login as well when there is none.
DemoFirstLaunchScreen::DemoFirstLaunchScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("demo-first-launch"));
  auto toLogin = _life.guard([this] {
    if (GateHost* host = GateHostScope::maybeOf(this)) host->navigateTo(gate_paths::login);
  });
  auto onContinue = _life.guard([this, toLogin]() mutable {
    // Asked for at the press, not at construction, so a continuation set later through
    // PublicDemoScope::update is the one used.
    if (auto next = PublicDemoScope::firstLaunchContinue(this)) {
      next();
    } else {
      toLogin();
    }
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Built with this screen as parent so the scopes above are found.
  auto* view = new DemoNoticeView(onContinue, toLogin, this);
  layout->addWidget(view);
}

// Outside the public demo the signup is built at once; inside it the notice comes first, and the
// signup builder does not run until the user continues.
SignupWithDemoNotice::SignupWithDemoNotice(SignupBuilder signup, QWidget* parent)
    : QWidget(parent), _signup(std::move(signup)) {
  setObjectName(QStringLiteral("open-demo"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  show(!PublicDemoScope::isOn(parent));
}

// Swaps the shown page: true builds the signup, false the notice. The new page is built before the
// old one is put away.
void SignupWithDemoNotice::show(bool signup) {
  QWidget* next = nullptr;
  if (signup) {
    next = _signup(this);
  } else {
    next = new DemoNoticeView(
        _life.guard([this] {
          // Set before show(true), so it already holds while the signup builder runs.
          _acknowledged = true;
          show(true);
        }),
        _life.guard([this] {
          if (GateHost* host = GateHostScope::maybeOf(this)) host->navigateTo(gate_paths::login);
        }),
        this);
  }
  if (_shown) {
    // The old notice is usually the sender of the press that led here, so it is hidden now and
    // deleted only once control is back in the event loop.
    _shown->hide();
    _shown->deleteLater();
  }
  _shown = next;
  layout()->addWidget(next);
  // A child added to a parent that is already visible stays hidden until shown explicitly.
  next->show();
  if (signup) next->setFocus(Qt::OtherFocusReason);
}

}  // namespace qk
