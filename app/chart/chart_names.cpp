/*
 * Turns timeframes and colours into the strings the chart uses, refusing a timeframe outside the
 * nine in its table.
 */
#include "chart/chart_names.h"

namespace qk {

QString timeframeName(v0::Timeframe timeframe) {
  static const char* names[] = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN1"};
  const int v = int(timeframe);
  // Values 1 to 9 index the table after subtracting one, so 4 gives names[3], "M30"; the table
  // must keep the enum's order.
  if (v < 1 || v > 9) throw ChartArgumentError("timeframe", "not a chart timeframe");
  return QString::fromLatin1(names[v - 1]);
}

QString timeframeLabel(v0::Timeframe timeframe) {
  const QString n = timeframeName(timeframe);
  return n == QLatin1String("MN1") ? QStringLiteral("MN") : n;
}

const QList<v0::Timeframe>& chartTimeframes() {
  static const QList<v0::Timeframe> list = {
      v0::TIMEFRAME_M1, v0::TIMEFRAME_M5, v0::TIMEFRAME_M15, v0::TIMEFRAME_M30, v0::TIMEFRAME_H1,
      v0::TIMEFRAME_H4, v0::TIMEFRAME_D1, v0::TIMEFRAME_W1,  v0::TIMEFRAME_MN1};
  return list;
}

// QRgb holds alpha first but the string puts it last: 0x80FF0000 becomes "#ff000080".
QString cssColor(QRgb argb) {
  return QStringLiteral("#%1%2%3%4")
      .arg(qRed(argb), 2, 16, QLatin1Char('0'))
      .arg(qGreen(argb), 2, 16, QLatin1Char('0'))
      .arg(qBlue(argb), 2, 16, QLatin1Char('0'))
      .arg(qAlpha(argb), 2, 16, QLatin1Char('0'));
}

}  // namespace qk
