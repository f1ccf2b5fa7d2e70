#pragma once

// The one table of gate routes, the exits every gate offers, the values
// handed once to the next gate screen of a kind, the frame of gate screens,
// the scope through which screens reach the root state, and the navigator
// whose stack a gate replaces as a whole.

#include "core/routing/login_notice.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

class QStackedLayout;

namespace qk {

class AppLocalizations;

enum class GateControl { closeApp, signOut, back };

// What gate and sign-in screens may ask of the root state.
class GateHost {
 public:
  virtual ~GateHost() = default;
  // Replaces the whole navigation stack with the route of `path`.
  virtual void navigateTo(const QString& path) = 0;
  // The sign-out clean-up.
  virtual void clearSession() = 0;
};

struct GateExit {
  GateControl control = GateControl::closeApp;
  std::function<QString(const AppLocalizations&)> label;

  // The label in the language in force at `place`.
  QString labelAt(const QWidget* place) const;
  // closeApp quits; signOut clears the session and shows "/login"; back shows "/login".
  void run(GateHost& host) const;
  // "/login" for signOut and back, none for closeApp.
  std::optional<QString> reaches() const;
};

// The second button of the limited-notice screen.
QString limitedNoticeLogInLabel(const AppLocalizations& l10n);


// Written by start-up and the root state; taken once by the login route.
LoginNotice& pendingLoginNotice();
// Written by the reset-link catching; taken once by the reset route.
std::optional<QString>& pendingResetToken();

// What a gate screen is built with.
struct GateScreenArgs {
  QWidget* parent = nullptr;
  QString path;
  LoginNotice loginNotice;             // "/login"
  std::optional<QString> resetToken;  // "/reset-password"
  bool beforeSignIn = false;          // "/update-required-before-login"
};
using GateScreenFactory = std::function<QWidget*(const GateScreenArgs&)>;

struct GateRoute {
  QString path;
  GateExit exit;
};

namespace gate_paths {
inline const QString updateRequired = QStringLiteral("/update-required");
inline const QString updateRequiredBeforeLogin = QStringLiteral("/update-required-before-login");
inline const QString authFailed = QStringLiteral("/auth-failed");
inline const QString login = QStringLiteral("/login");
inline const QString unlock = QStringLiteral("/unlock");
inline const QString openDemo = QStringLiteral("/open-demo");
inline const QString demoNotice = QStringLiteral("/demo-notice");
inline const QString limitedNotice = QStringLiteral("/limited-notice");
inline const QString twoFactor = QStringLiteral("/two-factor");
inline const QString cannotVerify = QStringLiteral("/cannot-verify");
inline const QString unknownBrand = QStringLiteral("/unknown-brand");
inline const QString resetPassword = QStringLiteral("/reset-password");
}  // namespace gate_paths

// The other routes of the app (none) and the gate table. A gate whose
// screen is not registered yet shows a plain placeholder naming its path.
class AppRouter {
 public:
  // Throws ArgumentError("path", "declared twice", path) on a repeated path.
  explicit AppRouter(QList<GateRoute> otherRoutes, QList<GateRoute> gates);

  const QList<GateRoute>& gates() const { return _gates; }
  bool isGatePath(const QString& path) const;
  std::optional<GateExit> exitOf(const QString& path) const;
  // Every declared path, the other routes first.
  QStringList paths() const;

  // Plugs a screen into a declared path (replacing an earlier one).
  void registerScreen(const QString& path, GateScreenFactory factory);
  bool hasScreen(const QString& path) const {
    const auto found = _factories.find(path);
    return found != _factories.end() && bool(found->second);
  }

  // Builds the screen of a declared path (taking the pending values its
  // route consumes); none for an undeclared one.
  QWidget* build(const QString& path, QWidget* parent);

 private:
  QList<GateRoute> _others;
  QList<GateRoute> _gates;
  std::map<QString, GateScreenFactory> _factories;
};

// The process-wide router, created at first use.
AppRouter& appRouter();
// The gate table in its order.
QList<GateRoute> gateTable();

// The plain stand-in for a gate screen that is not built yet.
class GatePlaceholder : public QWidget {
  Q_OBJECT
 public:
  GatePlaceholder(const QString& path, QWidget* parent = nullptr);
  const QString& path() const { return _path; }

 private:
  QString _path;
};

// Hands the root state to every screen below its host.
class GateHostScope : public QObject {
  Q_OBJECT
 public:
  GateHostScope(QWidget* host, GateHost* root);
  void update(GateHost* root);
  GateHost* root() const { return _root; }
  // Throws StateError "GateHostScope missing above " + the asking class name.
  static GateHost& of(const QWidget* context);
  static GateHost* maybeOf(const QWidget* context);

 signals:
  void changed();

 private:
  GateHost* _root;
};

// The frame of a gate screen: a scrolling page that centres a column at
// most 420 wide with 24 of space on every side.
class GateLayout : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 420;
  static constexpr int kPadding = 24;
  explicit GateLayout(const QList<QWidget*>& parts, QWidget* parent = nullptr);
  QWidget* column() const { return _column; }
  void setMaxWidth(int width) { _maxWidth = width; updateGeometry(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _column;
  int _maxWidth = kMaxWidth;
};

// A page route: its name and the builder of its screen.
struct PageRoute {
  QString name;
  std::function<QWidget*(QWidget* parent)> builder;
  std::chrono::milliseconds transition{0};
  std::chrono::milliseconds reverseTransition{0};
};

// A route that shows and leaves at once.
PageRoute instantRoute(const QString& name, std::function<QWidget*(QWidget* parent)> builder);

// What an observer of a navigator is told about each route change; a
// route is given by its name, or null for no route.
class NavigatorObserver {
 public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(const QString* route, const QString* previous) = 0;
  virtual void didPop(const QString* route, const QString* previous) = 0;
  virtual void didRemove(const QString* route, const QString* previous) = 0;
  virtual void didReplace(const QString* newRoute, const QString* oldRoute) = 0;
};

// One window's stack of named pages; only the top one is shown.
class Navigator : public QWidget {
  Q_OBJECT
 public:
  // Answers the route of a name, or none when no table declares it.
  using RouteGenerator = std::function<std::optional<PageRoute>(const QString& name)>;

  explicit Navigator(RouteGenerator generate, QWidget* parent = nullptr);

  // Replaces the whole stack with the named route; false (stack kept)
  // when the name gives no route.
  bool replaceAll(const QString& name);
  bool push(const QString& name);
  // Removes the top route.
  void pop();

  QStringList routeNames() const;
  QWidget* currentPage() const;
  int depth() const { return int(_pages.size()); }

  // The one observer of this navigator (none: null); not owned.
  void setObserver(NavigatorObserver* observer) { _observer = observer; }
  NavigatorObserver* observer() const { return _observer; }

 signals:
  void routesChanged();

 private:
  struct Page {
    QString name;
    QPointer<QWidget> widget;
  };
  RouteGenerator _generate;
  QStackedLayout* _stack;
  QList<Page> _pages;
  NavigatorObserver* _observer = nullptr;
};

}  // namespace qk
