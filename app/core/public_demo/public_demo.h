#pragma once

// Public-demo mode: the flag and its scope, the demo wording, the band that
// says so on every screen, the notice screens and the marker of the
// first-launch notice.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "core/connection/session_state.h"
#include "core/observable.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class Clock;
namespace v0 {
class AccountProfile;
}

class PublicDemoScope : public QObject {
  Q_OBJECT
 public:
  PublicDemoScope(QWidget* host, bool on, std::function<void()> continueFirstLaunch);
  // Dependants hear changed() when the flag or the continuation differ.
  void update(bool on, std::function<void()> continueFirstLaunch);
  bool on() const { return _on; }

  // The nearest scope's flag; false without one.
  static bool isOn(const QWidget* context);
  static bool readOn(const QWidget* context) { return isOn(context); }
  // The nearest scope's continuation, or an empty one.
  static std::function<void()> firstLaunchContinue(const QWidget* context);

 signals:
  void changed();

 private:
  static PublicDemoScope* nearest(const QWidget* context);
  bool _on;
  std::function<void()> _continue;
};

QString demoWords(const QWidget* context, const QString& normal, const QString& demo);
// The virtual-balance label in public-demo mode, else `usual`.
QString balanceLabelFor(const QWidget* context, const QString& usual);

class DemoNoticeStore {
 public:
  virtual ~DemoNoticeStore() = default;
  virtual QCoro::Task<bool> seen() = 0;
  virtual QCoro::Task<void> markSeen() = 0;
};

// The marker file "qk_demo_notice_seen" in the application support folder.
class FileDemoNoticeStore final : public DemoNoticeStore {
 public:
  static inline const QString kFileName = QStringLiteral("qk_demo_notice_seen");
  explicit FileDemoNoticeStore(std::function<QString()> folder = {});
  QCoro::Task<bool> seen() override;
  // Throws std::runtime_error when the file cannot be written.
  QCoro::Task<void> markSeen() override;
  QString path() const;

 private:
  std::function<QString()> _folder;
};

// True unless the store says it was seen; a failure or a read slower than
// 5 s is logged and makes the notice due.
QCoro::Task<bool> demoNoticeDue(DemoNoticeStore& store, Clock& clock);

// The band across the top of the window.
class DemoBand : public QWidget {
  Q_OBJECT
 public:
  explicit DemoBand(QWidget* parent = nullptr);
  QString text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Puts the band above `content` when public-demo mode is on or the
// connected account is a demo account.
class DemoBandHost : public QWidget {
  Q_OBJECT
 public:
  using ProfileValue = Observable<std::shared_ptr<const v0::AccountProfile>>;
  DemoBandHost(Observable<SessionStatePtr>* state, ProfileValue* profile, bool publicDemo, QWidget* content,
               QWidget* parent = nullptr);
  bool isDemoAccount() const { return _demo; }
  bool showsBand() const;
  DemoBand* band() const { return _band; }
  QWidget* content() const { return _content; }

 private:
  bool _decide() const;
  void _recompute();

  QPointer<Observable<SessionStatePtr>> _state;
  QPointer<ProfileValue> _profile;
  bool _publicDemo;
  bool _demo = false;
  DemoBand* _band;
  QWidget* _content;
};

// The notice page with its continue and back actions.
class DemoNoticeView : public QWidget {
  Q_OBJECT
 public:
  DemoNoticeView(std::function<void()> onContinue, std::function<void()> onBack, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void build();

  std::function<void()> _onContinue;
  std::function<void()> _onBack;
};

// The "/open-demo" gate: in public-demo mode the demo notice first; its
// Continue replaces it in place by the sign-up screen that `signup` builds,
// its Back shows "/login". The acknowledgement lives as long as this screen.
class SignupWithDemoNotice : public QWidget {
  Q_OBJECT
 public:
  using SignupBuilder = std::function<QWidget*(QWidget* parent)>;
  SignupWithDemoNotice(SignupBuilder signup, QWidget* parent = nullptr);

  bool acknowledged() const { return _acknowledged; }
  // The notice or the sign-up screen, whichever shows.
  QWidget* shown() const { return _shown; }

 private:
  void show(bool signup);

  SignupBuilder _signup;
  bool _acknowledged = false;
  QWidget* _shown = nullptr;
  // Last: ends before the other members go.
  QkLifetime _life;
};

// The "/demo-notice" gate.
class DemoFirstLaunchScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DemoFirstLaunchScreen(QWidget* parent = nullptr);

 private:
  QkLifetime _life;
};

}  // namespace qk
