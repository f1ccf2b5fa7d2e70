/*
 * Escapes outside text for tooltips and menus; for example "P&L" goes into a menu as "P&&L".
 */
#include "chart/tile/plain_text.h"

#include <QTextDocument>

namespace qk {

QString plainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString plainMenuText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace qk
