#pragma once

#include "l10n/app_localizations.h"
#include "qk_ui/l10n/locale_id.h"

#include <QObject>

#include <memory>
#include <vector>

class QWidget;

namespace qk {

// The localization scope of a widget tree: attached to its host widget, it
// holds the locale and the catalogue loaded for it. Widgets below find it
// by walking up their parents (AppLocalizations::of, textsAt).
class LocalizationScope : public QObject {
  Q_OBJECT

 public:
  // Throws UnsupportedLocaleError when the catalogue cannot be loaded.
  LocalizationScope(QWidget* host, const LocaleId& locale);
  ~LocalizationScope() override;

  const LocaleId& locale() const { return _locale; }
  const AppLocalizations& localizations() const { return *_current; }

  // Loads a new catalogue for `locale`; earlier catalogues stay valid for
  // the scope's lifetime, so a screen that has not rebuilt yet still reads
  // live texts. Emits localeChanged when the locale differs.
  void setLocale(const LocaleId& locale);

  // The nearest scope attached to `widget` or one of its ancestors; from a
  // widget opened over another tree (openedFrom), its opener's.
  static LocalizationScope* of(const QWidget* widget);
  // The widget that scope is attached to (it outlives what is opened over
  // it: a hand-off that outlasts its opener names this), or null.
  static QWidget* hostOf(const QWidget* widget);

  // `widget` lies outside the tree that opened it (a dialog placed on the
  // top-level window, above a scope that sits lower): it takes its texts
  // from `opener`'s scope and follows that scope's language changes, also
  // once `opener` is gone.
  static void openedFrom(QWidget* widget, QWidget* opener);

 signals:
  void localeChanged();

 private:
  LocaleId _locale;
  const AppLocalizations* _current = nullptr;
  std::vector<std::unique_ptr<AppLocalizations>> _loaded;
};

}  // namespace qk
