/*
 * Formats moments for list rows and builds the scroll area that fills a screen.
 */
#include "notifications/list_screen_parts.h"

#include <QDateTime>
#include <QScrollArea>
#include <QVBoxLayout>

#include "history/history_date.h"
#include "market/quote_figures.h"

namespace qk {

QString localTimeOrDate(int64_t us, int64_t nowUs) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(us / 1000).toLocalTime();
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowUs / 1000).toLocalTime();
  // The days compared are local ones, so a moment two minutes old already gets the date form just
  // after midnight.
  if (at.date() == now.date()) return formatLocalTime(us);
  return formatHistoryDate(at.date()) + QLatin1Char(' ') + at.time().toString(QStringLiteral("HH:mm"));
}

QScrollArea* fillWithScroll(QWidget* screen, const QString& key) {
  auto* layout = new QVBoxLayout(screen);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(screen);
  scroll->setObjectName(key);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // An unfilled viewport lets the background of the screen behind it show through.
  scroll->viewport()->setAutoFillBackground(false);
  layout->addWidget(scroll);
  return scroll;
}

}  // namespace qk
