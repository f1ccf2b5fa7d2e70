/*
 * Holds the rules behind the settings controls: popover placement, dash patterns, hex colour text,
 * theme colours for plots and fills, and edits to a timeframe list. The functions work from their
 * arguments and touch no widget, so they need no order of calls. Only IndicatorOpacityMemory
 * carries state from one call to the next.
 */
#include "chart/indicator_settings/indicator_style_rules.h"

#include <algorithm>

namespace qk {

// Keeps 8 pixels free at the screen edges and 4 between anchor and popover; larger content is cut
// to the space left, down to 0.
QRectF indicatorPopoverRect(const QRectF& anchor, QSizeF content, QSizeF screen,
                            double bottomInset, bool alignEnd) {
  const double w = std::min(content.width(), std::max(0.0, screen.width() - 16));
  const double h = std::min(content.height(), std::max(0.0, screen.height() - bottomInset - 16));
  double x = alignEnd ? anchor.right() - w : anchor.left();
  x = std::clamp(x, 8.0, std::max(8.0, screen.width() - 8 - w));
  const double floor = screen.height() - bottomInset - 8;
  double y = anchor.bottom() + 4;
  // Tries below the anchor, then above it, and otherwise sits as low as fits, even over the
  // anchor. With a floor of 292, an anchor from 220 to 250 and a height of 100, 254 + 100 is too
  // low, so y becomes 116.
  if (y + h > floor) {
    y = anchor.top() - 4 - h;
    if (y < 8) y = std::max(8.0, floor - h);
  }
  return QRectF(x, y, w, h);
}

QList<std::pair<double, double>> indicatorLineDashes(int width, PlotLine line, double length) {
  QList<std::pair<double, double>> out;
  if (length <= 0) return out;
  if (line == PlotLine::solid) {
    out << std::pair{0.0, length};
    return out;
  }
  // Dashed at width 2 gives dashes of 7 and gaps of 5, so a length of 20 yields [0, 7) and [12,
  // 19).
  const double w = std::max(1, width);
  const double dash = line == PlotLine::dashed ? 3 * w + 1 : w;
  const double gap = line == PlotLine::dashed ? 2 * w + 1 : w + 2;
  for (double x = 0; x < length; x += dash + gap) out << std::pair{x, std::min(length, x + dash)};
  return out;
}

QString indicatorHexText(QRgb colour) {
  return QStringLiteral("#%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<QRgb> indicatorColourFromHex(const QString& text) {
  QString digits = text.startsWith('#') ? text.mid(1) : text;
  if (digits.size() != 6) return std::nullopt;
  // Checked first because toUInt returns 0 on failure, which would pass as black.
  for (QChar c : digits)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
      return std::nullopt;
  return 0xFF000000u | digits.toUInt(nullptr, 16);
}

const QList<QRgb>& indicatorPalette() {
  static const QList<QRgb> colours = [] {
    const quint32 rows[60] = {
        0xF2F4F7, 0xD5D9E0, 0xB4BAC4, 0x949BA7, 0x767D8A, 0x5B616D, 0x444A55, 0x30353E, 0x1E2228, 0x0B0D10,
        0xF4AFAF, 0xF4CAAF, 0xF4E2AF, 0xCBF4AF, 0xAFF4D1, 0xAFF4F1, 0xAFDDF4, 0xAFC6F4, 0xC8AFF4, 0xF4AFDF,
        0xEB7070, 0xEBA170, 0xEBCC70, 0xA3EB70, 0x70EBAD, 0x70EBE7, 0x70C2EB, 0x7099EB, 0x9D70EB, 0xEB70C6,
        0xDD4040, 0xDD7F40, 0xDDB640, 0x82DD40, 0x40DD8F, 0x40DDD8, 0x40A9DD, 0x4075DD, 0x7A40DD, 0xDD40AE,
        0xC12525, 0xC16325, 0xC19A25, 0x66C125, 0x25C173, 0x25C1BC, 0x258DC1, 0x2559C1, 0x5E25C1, 0xC12592,
        0x8C2121, 0x8C4C21, 0x8C7221, 0x4E8C21, 0x218C57, 0x218C89, 0x21698C, 0x21458C, 0x48218C, 0x8C216C};
    QList<QRgb> out;
    for (quint32 c : rows) out << (0xFF000000u | c);
    return out;
  }();
  return colours;
}

QRgb themeColourOfPlot(const QkColorTokens& tokens, const PlotSpec& plot, bool falling) {
  switch (plot.kind) {
    case PlotKind::dots: return tokens.textSecondary;
    case PlotKind::histogram: return falling ? tokens.sell : tokens.buy;
    case PlotKind::line: break;
  }
  static const quint32 dark[5] = {0xE59724, 0x67AAFD, 0xC292F7, 0xFA7FB3, 0x33B8BE};
  static const quint32 light[5] = {0x835202, 0x195DAA, 0x7646A5, 0xA32F67, 0x03676C};
  // The second modulo keeps negative slots in range: -1 becomes 4, and 5 wraps to 0.
  const int slot = ((plot.slot % 5) + 5) % 5;
  return 0xFF000000u | (tokens.brightness == QkBrightness::dark ? dark : light)[slot];
}

QRgb themeColourOfFill(const QkColorTokens& tokens, const IndicatorSchema& schema,
                       const FillSpec& fill, bool falling) {
  if (fill.twoColour) return falling ? tokens.sell : tokens.buy;
  for (const PlotSpec& p : schema.plots)
    if (p.kind == PlotKind::line) return themeColourOfPlot(tokens, p);
  return tokens.textSecondary;
}

double IndicatorOpacityMemory::toggle(const QString& plotId, double opacity, bool on) {
  if (!on) {
    if (opacity > 0) _remembered.insert(plotId, opacity);
    return 0;
  }
  // take() drops the entry even when the opacity passed in wins below, so an old value can't
  // return later.
  const std::optional<double> remembered =
      _remembered.contains(plotId) ? std::optional(_remembered.take(plotId)) : std::nullopt;
  if (opacity > 0) return opacity;
  return remembered.value_or(1.0);
}

QString timeframeWord(const QString& name) {
  return name == QLatin1String("MN1") ? QStringLiteral("MN") : name;
}

QStringList indicatorTimeframesToggled(const QStringList& current, const QString& name, bool on) {
  QStringList out;
  // Walking the known names fixes the order, removes duplicates and drops unknown names, including
  // an unknown `name`.
  for (const QString& tf : indicatorTimeframeNames()) {
    const bool keep = tf == name ? on : current.contains(tf);
    if (keep) out << tf;
  }
  return out;
}

const QStringList& indicatorIntradayTimeframes() {
  static const QStringList names{"M1", "M5", "M15", "M30", "H1", "H4"};
  return names;
}

}  // namespace qk
