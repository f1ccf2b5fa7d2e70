/*
 * Turns fired price alerts into at most three toasts over the whole window. A store's fired signal
 * becomes a Notice, _rebuild matches the toasts to the notice list, then _applyTexts writes the
 * words and _place sets the positions. _toasts follows _notices index by index, so a change to the
 * notices has to be followed by _rebuild. The toasts are children of the window, not of the host
 * or its content, so the host tracks window changes and deletes them itself.
 */
#include "alerts/alert_notice_host.h"
#include "l10n/localization_scope.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QUrl>

#include "alerts/alerts_store.h"
#include "core/connection/connection.h"
#include "core/haptics.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "market/quote_figures.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/theme/qk_fonts.h"

namespace qk {

QString chartLinkFor(const QString& symbol) {
  return QStringLiteral("qk://chart/") + QString::fromLatin1(QUrl::toPercentEncoding(symbol));
}

AlertNoticeHost::AlertNoticeHost(QWidget* content, Inputs inputs)
    : QObject(content), _content(content), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("alert-notice-host"));
  content->installEventFilter(this);
  setStore(_in.store);
  if (_in.connection) {
    _session = connect(&_in.connection->state(), &ObservableBase::changed, this, [this] { _onSessionState(); });
  }
  // The shown toasts take the words of a language change in place.
  qkBindTexts(content, [this](const AppLocalizations&) { _applyTexts(); });
}

AlertNoticeHost::~AlertNoticeHost() {
  disconnect(_sub);
  disconnect(_routes);
  disconnect(_session);
  // The window owns these toasts, so they would outlive the host; one that went with its window is
  // a null QPointer here, and deleting null does nothing.
  for (const auto& t : _toasts) delete t.data();
}

void AlertNoticeHost::setStore(AlertsStore* store) {
  // Dropped first, so that setting the same store twice does not make two toasts for one alert; a
  // null store just ends the subscription.
  disconnect(_sub);
  _store = store;
  if (store) _sub = connect(store, &AlertsStore::fired, this, [this](const FiredAlert& f) { _onFired(f); });
}

QWidget* AlertNoticeHost::_window() const { return _content ? _content->window() : nullptr; }

void AlertNoticeHost::_onFired(const FiredAlert& f) {
  // An alert that comes without its info makes no sound but still gets the haptic and the toast.
  if (f.info && f.info->spec().sound()) {
    if (_in.sound) {
      _in.sound();
    } else {
      QApplication::beep();
    }
  }
  HapticsScope::of(_content).fire(HapticMoment::priceAlert);
  const QString symbol = QString::fromStdString(f.event.symbol());
  // The digits are looked up once and stay with the notice; the id tells notices of one symbol
  // apart. With ids 0, 1 and 2 held, notice 3 makes four, and the loop below drops id 0, the
  // oldest.
  _notices.push_back(Notice{_nextId++, symbol, f.event.price(), _in.digitsOf ? _in.digitsOf(symbol) : std::nullopt});
  while (_notices.size() > kMaxShown) _notices.removeFirst();
  _rebuild();
}

void AlertNoticeHost::_onSessionState() {
  // The connection is not null here, since the constructor connects this handler only when there
  // is one.
  if (_notices.isEmpty() || !_in.connection->currentState().isAuthFailed()) return;
  _notices.clear();
  _rebuild();
}

void AlertNoticeHost::_dismiss(int id) {
  for (int i = 0; i < _notices.size(); ++i) {
    if (_notices[i].id == id) {
      _notices.removeAt(i);
      _rebuild();
      return;
    }
  }
}

QList<QkToast*> AlertNoticeHost::toasts() const {
  QList<QkToast*> out;
  for (const auto& t : _toasts) {
    if (t) out << t.data();
  }
  return out;
}

// One toast per notice, made when the notice comes and kept until it goes;
// a language change gives the shown toasts their new words.
void AlertNoticeHost::_rebuild() {
  QWidget* window = _window();
  if (!window) return;
  if (_watchedWindow != window) {
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
    disconnect(_routes);
    _watchedWindow = window;
    window->installEventFilter(this);
    // A dialog opened later still lies under the toasts.
    _routes = connect(QkRouteStack::of(window), &QkRouteStack::changed, this, [this] { _place(); });
  }
  QHash<QString, QPointer<QkToast>> had;
  for (const auto& t : _toasts)
    if (t) had.insert(t->objectName(), t);
  QList<QPointer<QkToast>> shown;
  const AppLocalizations& l = textsAt(_content);
  for (const Notice& n : _notices) {
    const QString key = QStringLiteral("alert-notice-") + QString::number(n.id);
    // take removes the match from had, so what is left there after the loop belongs to notices
    // that are gone.
    QPointer<QkToast> toast = had.take(key);
    // setParent hides a widget; _place shows it again at the end of this rebuild.
    if (toast && toast->parentWidget() != window) toast->setParent(window);
    if (!toast) {
      QkToastSpec spec;
      spec.kind = QkToastKind::waiting;
      spec.icon = QkGlyph::info;
      spec.message = qkPlainSpans(_message(l, n));
      spec.actionKey = QStringLiteral("alert-notice-chart");
      spec.actionLabel = l.alertNoticeChart();
      // The callbacks hold copies because n refers to a list element that later changes move or
      // remove.
      const int id = n.id;
      const QString symbol = n.symbol;
      spec.onAction = _life.guard([this, id, symbol] {
        _dismiss(id);
        if (_in.openChart) _in.openChart(symbol);
      });
      spec.dismissKey = QStringLiteral("alert-notice-dismiss");
      spec.dismissLabel = l.alertNoticeDismiss();
      spec.onDismiss = _life.guard([this, id] { _dismiss(id); });
      toast = new QkToast(spec, window);
      toast->setObjectName(key);
      // On the window, outside the root's scope: it speaks the screen's language.
      LocalizationScope::openedFrom(toast, _content);
    }
    shown << toast;
  }
  for (const auto& gone : had) {
    if (!gone) continue;
    // This can run inside a press on the toast's own button, so the toast is hidden now and
    // deleted once control is back in the event loop.
    gone->hide();
    gone->deleteLater();
  }
  _toasts = shown;
  _applyTexts();
}

QString AlertNoticeHost::_message(const AppLocalizations& l, const Notice& n) {
  return n.digits ? l.alertNoticeReached(n.symbol, formatScaledPriceGrouped(n.price, *n.digits)) : l.alertNoticeFor(n.symbol);
}

void AlertNoticeHost::_applyTexts() {
  const AppLocalizations& l = textsAt(_content);
  // Toast i belongs to notice i. The double bound matters when the notices were cleared but
  // _rebuild stopped early for want of a window.
  for (int i = 0; i < _toasts.size() && i < _notices.size(); ++i) {
    QkToast* toast = _toasts[i];
    if (!toast) continue;
    const QString message = _message(l, _notices[i]);
    if (auto* view = toast->findChild<QkTextView*>(QStringLiteral("qk-toast-message"))) view->setSpans(qkPlainSpans(message));
    toast->setAccessibleName(message);
    if (toast->actionButton()) toast->actionButton()->setLabel(l.alertNoticeChart());
    if (QkIconButton* dismiss = toast->dismissButton()) {
      dismiss->setSemanticLabel(l.alertNoticeDismiss());
      dismiss->setToolTip(l.alertNoticeDismiss());
    }
  }
  _place();
}

void AlertNoticeHost::_place() {
  QWidget* window = _window();
  if (!window) return;
  // A window 1000 wide gives width 440 at x = 544, with the lowest toast ending 40 above the
  // bottom edge. One 360 wide gives width 336 at x = 12, ending 88 above it.
  const bool wide = window->width() >= 640;
  const int maxWidth = 440;
  int width = wide ? std::min(maxWidth, window->width() - 32) : std::min(maxWidth, window->width() - 24);
  width = std::max(width, 0);
  int bottom = window->height() - (wide ? 40 : 88);
  // Newest at the bottom, oldest above it, 8 apart.
  for (int i = int(_toasts.size()) - 1; i >= 0; --i) {
    QkToast* t = _toasts[i];
    if (!t) continue;
    // heightForWidth is -1 for a widget whose height does not depend on its width; the size hint
    // stands in then.
    const int h = t->heightForWidth(width) > 0 ? t->heightForWidth(width) : t->sizeHint().height();
    const int x = wide ? window->width() - 16 - width : 12;
    t->setGeometry(x, bottom - h, width, h);
    bottom -= h + 8;
    t->show();
    t->raise();
  }
}

bool AlertNoticeHost::eventFilter(QObject* watched, QEvent* event) {
  // ChildAdded can arrive while the child is still being constructed, so its placing is queued,
  // whereas a resize places at once.
  if (watched == _watchedWindow && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
    if (event->type() == QEvent::Resize) {
      _place();
    } else {
      // A route or panel added on top: keep the toasts above it.
      QMetaObject::invokeMethod(this, [this] { _place(); }, Qt::QueuedConnection);
    }
  }
  // A new parent can mean a new window, to which _rebuild moves the toasts and the window filter.
  // Without notices this can wait, as the next alert rebuilds anyway.
  if (watched == _content && event->type() == QEvent::ParentChange && !_notices.isEmpty()) _rebuild();
  return QObject::eventFilter(watched, event);
}

}  // namespace qk
