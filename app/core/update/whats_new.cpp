/*
 * Loads the release notes, picks the text for a version and language, and decides whether they are
 * due after an upgrade. load() reads the file and hands the bytes to parse(); textFor() searches
 * the result, and whatsNewDue() relies on it.
 */
#include "core/update/whats_new.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "core/platform/file_worker.h"
#include "l10n/app_localizations.h"

namespace qk {

// Only invalid JSON gives none and fills the error. A valid root that is not an object gives empty
// notes, and unusable entries are skipped one by one.
std::optional<WhatsNewTexts> WhatsNewTexts::parse(const QByteArray& json, QString* error) {
  nlohmann::ordered_json root;
  try {
    root = nlohmann::ordered_json::parse(json.constData(), json.constData() + json.size());
  } catch (const nlohmann::json::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return std::nullopt;
  }
  Entries entries;
  if (!root.is_object()) return WhatsNewTexts();
  for (const auto& [version, notes] : root.items()) {
    if (!notes.is_object()) continue;
    Notes kept;
    for (const auto& [language, text] : notes.items()) {
      if (!text.is_string()) continue;
      const QString trimmed = QString::fromStdString(text.get<std::string>()).trimmed();
      if (trimmed.isEmpty()) continue;
      kept.emplace_back(QString::fromStdString(language), trimmed);
    }
    // Versions left without any text are dropped, so textFor() can take the first note of a parsed
    // entry.
    if (!kept.empty()) entries.emplace_back(QString::fromStdString(version), std::move(kept));
  }
  return WhatsNewTexts(std::move(entries));
}

QCoro::Task<WhatsNewTexts> WhatsNewTexts::load(QString path) {
  struct Read {
    QByteArray bytes;
    QString error;  // empty: read
  };
  // The lambda copies the path and returns the error as data, leaving the logging to the code
  // after the wait.
  auto reading = fileWork<Read>([path] {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Read{{}, file.errorString()};
    return Read{file.readAll(), {}};
  });
  const Read read = co_await std::move(reading);
  if (!read.error.isEmpty()) {
    logLine(QStringLiteral("whats new: could not read assets/whats_new.json: ") + read.error);
    co_return WhatsNewTexts();
  }
  const QByteArray& bytes = read.bytes;
  QString error;
  auto parsed = parse(bytes, &error);
  if (!parsed) {
    logLine(QStringLiteral("whats new: assets/whats_new.json is not valid JSON: ") + error);
    co_return WhatsNewTexts();
  }
  co_return std::move(*parsed);
}

std::optional<QString> WhatsNewTexts::textFor(const QString& language, const QString& running) const {
  const auto runningVersion = AppVersion::tryParse(running);
  if (!runningVersion) return std::nullopt;
  for (const auto& [key, notes] : _entries) {
    // Compares parsed versions, not their text. A key that does not parse gives none, which cannot
    // equal the running version, so it is passed over.
    if (AppVersion::tryParse(key) != runningVersion) continue;
    for (const auto& [tag, text] : notes) {
      if (tag == language) return text;
    }
    for (const auto& [tag, text] : notes) {
      if (tag == QLatin1String("en")) return text;
    }
    // No "en" either: with only "zh-Hant" present, a request for "fr" gets that text.
    return notes.front().second;
  }
  return std::nullopt;
}

// From "1.1.0" to "1.2.0" with notes this is true; the same version, a downgrade or a first run
// gives false. Asking for "en" finds notes in any language, because textFor() falls back.
bool whatsNewDue(const std::optional<QString>& seenVersion, const WhatsNewTexts& texts, const QString& running) {
  if (!seenVersion) return false;
  const auto seen = AppVersion::tryParse(*seenVersion);
  const auto now = AppVersion::tryParse(running);
  if (!seen || !now || !(*seen < *now)) return false;
  return texts.textFor(QStringLiteral("en"), running).has_value();
}

QString whatsNewLanguage(const AppLocalizations& l10n) {
  return l10n.localeName().startsWith(QLatin1String("zh")) ? QStringLiteral("zh-Hant") : QStringLiteral("en");
}

}  // namespace qk
