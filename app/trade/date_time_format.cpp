#include "trade/date_time_format.h"

#include <QDateTime>

namespace qk {

QString formatDateTimeLocal(int64_t utcUs) {
  // Floor to whole milliseconds so times before 1970 keep their second.
  const int64_t ms = utcUs >= 0 ? utcUs / 1000 : -((-utcUs + 999) / 1000);
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString(QStringLiteral("yyyy.MM.dd HH:mm:ss"));
}

}  // namespace qk
