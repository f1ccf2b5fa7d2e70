#pragma once

// The "what's new" notes shipped as assets/whats_new.json.

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

#include "core/update/app_version.h"

namespace qk {

class AppLocalizations;

class WhatsNewTexts {
 public:
  using Notes = std::vector<std::pair<QString, QString>>;  // language tag → text, file order
  using Entries = std::vector<std::pair<QString, Notes>>;  // version key → notes, file order

  static inline const QString kAsset = QStringLiteral(":/assets/whats_new.json");

  WhatsNewTexts() = default;
  explicit WhatsNewTexts(Entries entries) : _entries(std::move(entries)) {}

  // Reads the asset (`path` for tests); logs and gives empty notes on failure.
  static QCoro::Task<WhatsNewTexts> load(QString path = kAsset);
  // Parses the file's text; none when it is not valid JSON.
  static std::optional<WhatsNewTexts> parse(const QByteArray& json, QString* error = nullptr);

  // The notes of `running` in `language`, else "en", else the first.
  std::optional<QString> textFor(const QString& language, const QString& running = runningAppVersion()) const;
  const Entries& entries() const { return _entries; }
  bool isEmpty() const { return _entries.empty(); }

 private:
  Entries _entries;
};

// True only when an older version was seen before and the running one has
// notes.
bool whatsNewDue(const std::optional<QString>& seenVersion, const WhatsNewTexts& texts,
                 const QString& running = runningAppVersion());

// "zh-Hant" for any Chinese interface, else "en".
QString whatsNewLanguage(const AppLocalizations& l10n);

}  // namespace qk
