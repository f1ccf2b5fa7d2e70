#include "l10n/localization_scope.h"

#include "l10n/app_localizations_lookup.h"
#include "qk_ui/l10n/live_texts.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace qk {

namespace {

// Widgets opened over another tree, each with its opener and the host of
// the scope the opener stood under then. An opener may go first (a toast
// outlives the window that told it): the widget then follows that host,
// and without it walks its own parents.
struct Opener {
  QPointer<QWidget> opener;
  QPointer<QWidget> scopeHost;
};

QHash<const QWidget*, Opener>& openers() {
  static QHash<const QWidget*, Opener> map;
  return map;
}

const QWidget* openerOf(const QWidget* w) {
  const auto& map = openers();
  const auto it = map.constFind(w);
  if (it == map.constEnd()) return nullptr;
  return it->opener ? it->opener.data() : it->scopeHost.data();
}

}  // namespace

LocalizationScope::LocalizationScope(QWidget* host, const LocaleId& locale)
    : QObject(host), _locale(locale) {
  _loaded.push_back(AppLocalizationsDelegate::instance().load(locale));
  _current = _loaded.back().get();
}

LocalizationScope::~LocalizationScope() = default;

void LocalizationScope::setLocale(const LocaleId& locale) {
  if (locale == _locale) return;
  _loaded.push_back(AppLocalizationsDelegate::instance().load(locale));
  _current = _loaded.back().get();
  _locale = locale;
  emit localeChanged();
  // Every built widget below retranslates itself, and so does every widget
  // opened from below that lies elsewhere.
  live_texts::sendLanguageChange(qobject_cast<QWidget*>(parent()));
  auto* host = qobject_cast<QWidget*>(parent());
  QList<QPointer<QWidget>> opened;
  for (auto it = openers().cbegin(); it != openers().cend(); ++it)
    opened << const_cast<QWidget*>(it.key());
  for (const QPointer<QWidget>& w : opened)
    if (w && of(w) == this && !(host && host->isAncestorOf(w))) live_texts::sendLanguageChange(w);
}

LocalizationScope* LocalizationScope::of(const QWidget* widget) {
  const QWidget* w = widget;
  while (w != nullptr) {
    if (auto* scope = w->findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly)) {
      return scope;
    }
    const QWidget* opener = openerOf(w);
    w = opener ? opener : w->parentWidget();
  }
  return nullptr;
}

QWidget* LocalizationScope::hostOf(const QWidget* widget) {
  const LocalizationScope* scope = of(widget);
  return scope ? qobject_cast<QWidget*>(scope->parent()) : nullptr;
}

void LocalizationScope::openedFrom(QWidget* widget, QWidget* opener) {
  if (!widget || !opener) return;
  if (!openers().contains(widget))
    QObject::connect(widget, &QObject::destroyed, [widget] { openers().remove(widget); });
  openers().insert(widget, {opener, hostOf(opener)});
}

const AppLocalizations* AppLocalizations::of(const QWidget* widget) {
  const LocalizationScope* scope = LocalizationScope::of(widget);
  return scope ? &scope->localizations() : nullptr;
}

}  // namespace qk
