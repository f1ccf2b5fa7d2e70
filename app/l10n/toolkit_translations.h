#pragma once

#include "qk_ui/l10n/locale_id.h"

#include <QString>

#include <memory>

class QTranslator;

namespace qk {

// Qt's own catalogues for its standard widgets and dialogs (button and
// accessibility labels), kept in the application's language. Process-wide:
// the application root owns one and applies every locale change to it.
class ToolkitTranslations {
 public:
  ToolkitTranslations();
  ~ToolkitTranslations();
  ToolkitTranslations(const ToolkitTranslations&) = delete;
  ToolkitTranslations& operator=(const ToolkitTranslations&) = delete;

  // Traditional Chinese installs Qt's Traditional Chinese catalogue; every
  // other locale gets Qt's built-in English. Gives false when the catalogue
  // cannot be loaded from `directory` (empty: Qt's translations folder), in
  // which case the standard widgets stay in English.
  bool apply(const LocaleId& locale, const QString& directory = QString());

  bool installed() const { return _translator != nullptr; }

 private:
  void remove();
  std::unique_ptr<QTranslator> _translator;
};

}  // namespace qk
