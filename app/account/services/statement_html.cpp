#include "account/services/statement_html.h"

#include <QRegularExpression>

namespace qk {

QString themedStatementHtml(const QString& html, bool dark) {
  using RE = QRegularExpression;
  static const RE darkQuery(QStringLiteral("@media\\s*\\(\\s*prefers-color-scheme\\s*:\\s*dark\\s*\\)"),
                            RE::CaseInsensitiveOption);
  static const RE schemeMeta(QStringLiteral("<meta\\s+name\\s*=\\s*[\"']color-scheme[\"']\\s+content\\s*=\\s*"
                                            "[\"'][^\"']*[\"']\\s*/?>"),
                             RE::CaseInsensitiveOption);
  static const RE start(QStringLiteral("^\\x{FEFF}?\\s*(?:<!doctype[^>]*>)?"), RE::CaseInsensitiveOption);
  QString out = html;
  out.replace(darkQuery, dark ? QStringLiteral("@media all") : QStringLiteral("@media not all"));
  out.replace(schemeMeta, dark ? QStringLiteral("<meta name=\"color-scheme\" content=\"dark\">")
                               : QStringLiteral("<meta name=\"color-scheme\" content=\"light\">"));
  const QRegularExpressionMatch m = start.match(out);
  out.insert(m.capturedEnd(), QLatin1String(kStatementPolicy));
  return out;
}

bool StatementNavigationGuard::allow(const std::optional<QUrl>& url, bool mainFrame) {
  if (!mainFrame || !_waiting) return false;
  bool itself = !url;
  if (url) {
    const QString scheme = url->scheme().toLower();
    itself = scheme.isEmpty() || scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
             (_own && *url == *_own);
  }
  if (!itself) return false;
  _waiting = false;
  return true;
}

}  // namespace qk
