/*
 * Declares the gate routes with their exits, builds their screens and shows them in a stack of
 * named pages. The router looks a path up in its table, collects any value waiting for that screen
 * and calls the registered factory, or falls back to a placeholder. Screens find the root state by
 * walking up to the nearest GateHostScope, and an exit acts through that GateHost. The pending
 * login notice and reset token are process-wide and are emptied when their route is built.
 */
#include "core/routing/gate_routes.h"
#include "l10n/texts_at.h"

#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/connection/connection_scope.h"
#include "core/connection/wire_socket.h"
#include "core/log.h"
#include "core/storage/exit_hook.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {


// These are plain functions with one signature so that the table can store them; the text is
// looked up on each call and so follows the language passed in.
QString logOutLabel(const AppLocalizations& l) { return l.gateExitLogOut(); }
QString backLabel(const AppLocalizations& l) { return l.gateExitBack(); }
QString closeAppLabel(const AppLocalizations& l) { return l.gateExitCloseApp(); }
QString unlockLabel(const AppLocalizations& l) { return l.gateExitUnlock(); }
QString closeLabel(const AppLocalizations& l) { return l.gateExitClose(); }
QString backToLoginLabel(const AppLocalizations& l) { return l.gateExitBackToLogin(); }

template <typename T>
void fireAndForget(QCoro::Task<T> task) {
  // The lambda captures nothing and takes the task as a parameter, because parameters live in the
  // coroutine frame while captures would die with the temporary lambda.
  [](QCoro::Task<T> t) -> QCoro::Task<void> {
    try {
      co_await t;
    } catch (...) {
      logLine(QStringLiteral("quit: WARNING: the exit request failed."));
    }
  }(std::move(task));
}

}  // namespace

QString GateExit::labelAt(const QWidget* place) const { return label ? label(textsAt(place)) : QString(); }

void GateExit::run(GateHost& host) const {
  switch (control) {
    case GateControl::closeApp:
      fireAndForget(quitApp());
      return;
    case GateControl::signOut:
      // The session is cleared first, so the login screen is requested only after the clean-up
      // call has returned.
      host.clearSession();
      host.navigateTo(gate_paths::login);
      return;
    case GateControl::back:
      host.navigateTo(gate_paths::login);
      return;
  }
}

// Must agree with run: a control that navigates there has to name the same path here.
std::optional<QString> GateExit::reaches() const {
  if (control == GateControl::closeApp) return std::nullopt;
  return gate_paths::login;
}

QString limitedNoticeLogInLabel(const AppLocalizations& l10n) { return l10n.gateLimitedNoticeLogIn(); }

// Returns a reference to the single stored notice, so callers write through it and
// AppRouter::build resets it.
LoginNotice& pendingLoginNotice() {
  static LoginNotice notice;
  return notice;
}

std::optional<QString>& pendingResetToken() {
  static std::optional<QString> token;
  return token;
}

// Label and control are independent: limitedNotice and unknownBrand share closeLabel, yet the
// first quits the app and the second goes to login. Choose the control by what should happen, not
// by the wording.
QList<GateRoute> gateTable() {
  using namespace gate_paths;
  const auto row = [](const QString& path, GateControl control, QString (*label)(const AppLocalizations&)) {
    return GateRoute{path, GateExit{control, label}};
  };
  return {
      row(updateRequired, GateControl::signOut, logOutLabel),
      row(updateRequiredBeforeLogin, GateControl::back, backLabel),
      row(authFailed, GateControl::closeApp, closeAppLabel),
      row(login, GateControl::closeApp, closeAppLabel),
      row(unlock, GateControl::back, unlockLabel),
      row(openDemo, GateControl::back, backLabel),
      row(demoNotice, GateControl::back, backLabel),
      row(limitedNotice, GateControl::closeApp, closeLabel),
      row(twoFactor, GateControl::back, backToLoginLabel),
      row(cannotVerify, GateControl::closeApp, closeAppLabel),
      row(unknownBrand, GateControl::back, closeLabel),
      row(resetPassword, GateControl::back, backToLoginLabel),
  };
}

AppRouter::AppRouter(QList<GateRoute> otherRoutes, QList<GateRoute> gates)
    : _others(std::move(otherRoutes)), _gates(std::move(gates)) {
  // One set covers both lists, so "/login" among the other routes and again among the gates also
  // throws. The lookups below rely on this uniqueness when they stop at the first match.
  QSet<QString> seen;
  for (const QList<GateRoute>* list : {&_others, &_gates}) {
    for (const GateRoute& route : *list) {
      if (seen.contains(route.path)) {
        throw ArgumentError(QStringLiteral("path"), QStringLiteral("declared twice"), route.path);
      }
      seen.insert(route.path);
    }
  }
}

bool AppRouter::isGatePath(const QString& path) const {
  for (const GateRoute& route : _gates) {
    if (route.path == path) return true;
  }
  return false;
}

std::optional<GateExit> AppRouter::exitOf(const QString& path) const {
  for (const QList<GateRoute>* list : {&_others, &_gates}) {
    for (const GateRoute& route : *list) {
      if (route.path == path) return route.exit;
    }
  }
  return std::nullopt;
}

QStringList AppRouter::paths() const {
  QStringList out;
  for (const GateRoute& r : _others) out << r.path;
  for (const GateRoute& r : _gates) out << r.path;
  return out;
}

// The path is not checked here; a screen for an undeclared path is stored, but build returns null
// before looking at it.
void AppRouter::registerScreen(const QString& path, GateScreenFactory factory) {
  _factories[path] = std::move(factory);
}

// Pending values are taken before the factory is looked up, so a placeholder uses them up as well.
// A second build of the same route gets an empty notice or no token unless a new one was written
// in between.
QWidget* AppRouter::build(const QString& path, QWidget* parent) {
  if (!paths().contains(path)) return nullptr;
  GateScreenArgs args;
  args.parent = parent;
  args.path = path;
  if (path == gate_paths::login) {
    // Each login route carries the notice once.
    args.loginNotice = pendingLoginNotice();
    pendingLoginNotice() = LoginNotice{};
  } else if (path == gate_paths::resetPassword) {
    args.resetToken = pendingResetToken();
    pendingResetToken().reset();
  } else if (path == gate_paths::updateRequiredBeforeLogin) {
    args.beforeSignIn = true;
  }
  const auto found = _factories.find(path);
  // An empty factory counts as unregistered, since calling an empty std::function would throw.
  if (found == _factories.end() || !found->second) return new GatePlaceholder(path, parent);
  return found->second(args);
}

AppRouter& appRouter() {
  static AppRouter router({}, gateTable());
  return router;
}

GatePlaceholder::GatePlaceholder(const QString& path, QWidget* parent) : QWidget(parent), _path(path) {
  setObjectName(QStringLiteral("gate-placeholder"));
  auto* text = new QkTextView(path, QkText::ui(16, {.color = {}, .height = {}, .letterSpacingEm = 0, .weight = 600}), QkColorRole::textSecondary);
  text->setAlignment(Qt::AlignHCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new GateLayout({text}, this));
  layout->setContentsMargins(0, 0, 0, 0);
}

// The host becomes the QObject parent; maybeOf finds the scope through that link, and Qt deletes
// it with the host. The root is only pointed to, not owned.
GateHostScope::GateHostScope(QWidget* host, GateHost* root) : QObject(host), _root(root) {
  setObjectName(QStringLiteral("GateHostScope"));
}

void GateHostScope::update(GateHost* root) {
  if (root == _root) return;
  _root = root;
  emit changed();
}

// The search starts at the context itself and the nearest scope wins, even if its root is null.
// Looking at direct children only keeps a scope deeper in a neighbouring subtree from being picked
// up. A null context gives null.
GateHost* GateHostScope::maybeOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* scope = w->findChild<GateHostScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope->root();
  }
  return nullptr;
}

GateHost& GateHostScope::of(const QWidget* context) {
  if (GateHost* host = maybeOf(context)) return *host;
  throw StateError(std::string("GateHostScope missing above ") +
                   (context ? context->metaObject()->className() : "null"));
}

GateLayout::GateLayout(const QList<QWidget*>& parts, QWidget* parent) : QWidget(parent) {
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the page grow to the viewport, which gives the stretches room to centre the column;
  // taller content scrolls.
  scroll->setWidgetResizable(true);
  // The scroll area, viewport and page stay unpainted so that the background from paintEvent shows
  // through.
  scroll->setAttribute(Qt::WA_TranslucentBackground);
  scroll->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  outer->addStretch(1);
  _column = new QWidget(page);
  _column->setObjectName(QStringLiteral("gate-column"));

  auto* col = new QVBoxLayout(_column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  // Adding a part to the layout makes it a child of the column, which then owns it.
  for (QWidget* part : parts) col->addWidget(part);
  // A fixed-width column between two stretches, so wrapped texts get the
  // height they need for that width.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(_column);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);
  scroll->setWidget(page);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
}

void GateLayout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // With the default limit, a width of 1000 gives 420 and a width of 300 gives 300 - 48 = 252. At
  // 40 the difference is -8, which is raised to 0 because a widget cannot have a negative width.
  _column->setFixedWidth(std::max(0, std::min(_maxWidth,
                                              width() - 2 * kPadding)));
}

void GateLayout::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::qk(this).color(QkColorRole::bg));
}

PageRoute instantRoute(const QString& name, std::function<QWidget*(QWidget* parent)> builder) {
  return PageRoute{name, std::move(builder), std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
}

Navigator::Navigator(RouteGenerator generate, QWidget* parent) : QWidget(parent), _generate(std::move(generate)) {
  setObjectName(QStringLiteral("navigator"));
  _stack = new QStackedLayout(this);
  _stack->setContentsMargins(0, 0, 0, 0);
}

// The route and its page are created before the stack is touched, so either failing leaves the old
// pages as they were. The new page is made current before the old ones are removed.
bool Navigator::replaceAll(const QString& name) {
  std::optional<PageRoute> route = _generate ? _generate(name) : std::nullopt;
  if (!route) return false;
  QWidget* page = route->builder(this);
  if (!page) return false;
  QList<Page> old = _pages;
  _pages.clear();
  _pages.append({name, page});
  _stack->addWidget(page);
  _stack->setCurrentWidget(page);
  for (Page& o : old) {
    // The QPointer is null if the page was already deleted elsewhere.
    if (o.widget) {
      _stack->removeWidget(o.widget);
      // Deletion waits for the event loop, because the call may have come from a handler inside
      // the page being removed.
      o.widget->deleteLater();
    }
  }
  if (_observer) {
    const QString* previous = old.isEmpty() ? nullptr : &old.last().name;
    _observer->didPush(&name, previous);
    // The push is reported first, then removals from the top down. Replacing [A, B] with C gives
    // didPush(C, B), didRemove(B, A), didRemove(A, null). The old names live in a local list, so
    // an observer must copy what it wants to keep.
    for (int i = int(old.size()) - 1; i >= 0; --i) _observer->didRemove(&old[i].name, i > 0 ? &old[i - 1].name : nullptr);
  }
  emit routesChanged();
  return true;
}

bool Navigator::push(const QString& name) {
  std::optional<PageRoute> route = _generate ? _generate(name) : std::nullopt;
  if (!route) return false;
  QWidget* page = route->builder(this);
  if (!page) return false;
  // Copied by value, because appending may move the list's storage and leave a pointer to the old
  // name dangling.
  const std::optional<QString> previous = _pages.isEmpty() ? std::nullopt : std::optional(_pages.last().name);
  _pages.append({name, page});
  _stack->addWidget(page);
  _stack->setCurrentWidget(page);
  if (_observer) _observer->didPush(&name, previous ? &*previous : nullptr);
  emit routesChanged();
  return true;
}

// Does nothing on an empty stack. The last page can be popped too, which leaves no current page
// and reports null as the previous route.
void Navigator::pop() {
  if (_pages.isEmpty()) return;
  Page top = _pages.takeLast();
  if (top.widget) {
    _stack->removeWidget(top.widget);
    top.widget->deleteLater();
  }
  if (!_pages.isEmpty() && _pages.last().widget) _stack->setCurrentWidget(_pages.last().widget);
  if (_observer) _observer->didPop(&top.name, _pages.isEmpty() ? nullptr : &_pages.last().name);
  emit routesChanged();
}

QStringList Navigator::routeNames() const {
  QStringList out;
  for (const Page& p : _pages) out << p.name;
  return out;
}

// Null for an empty stack and also when the top page's widget has been deleted elsewhere.
QWidget* Navigator::currentPage() const { return _pages.isEmpty() ? nullptr : _pages.last().widget.data(); }

}  // namespace qk
