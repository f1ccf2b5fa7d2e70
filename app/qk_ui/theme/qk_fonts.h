#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;

namespace qk {

// Glyphs of the bundled Lucide icon font, by code point.
namespace QkGlyph {
inline constexpr char32_t check = 0xF1EE;
inline constexpr char32_t close = 0xF59E;        // "x"
inline constexpr char32_t spinner = 0xF3AA;      // "loader-2"
inline constexpr char32_t plus = 0xF45E;
inline constexpr char32_t info = 0xF36E;
inline constexpr char32_t chevronLeft = 0xF1F9;
inline constexpr char32_t mail = 0xF3B4;
inline constexpr char32_t lock = 0xF3AE;
inline constexpr char32_t checkCircle2 = 0xF1F1;
inline constexpr char32_t link2Off = 0xF399;
inline constexpr char32_t copy = 0xF252;
inline constexpr char32_t download = 0xF287;
}  // namespace QkGlyph

// The bundled fonts: registered once with the font database at kit start.
class QkFonts {
 public:
  // Registers every bundled font; later calls do nothing. Returns the number
  // of font files registered in total.
  static int ensureRegistered();
  static QString uiFamily() { return QStringLiteral("Inter"); }
  static QString cjkFallbackFamily() { return QStringLiteral("Noto Sans CJK TC"); }
  static QString iconFamily() { return QStringLiteral("lucide"); }
  // The family number text of a numbers font draws in: the copy with
  // tabular figures the build made of it ("Inter Tabular" for Inter), else
  // the font itself (the monospaced ones have tabular figures by design).
  static QString numberFace(const QString& family);
  // Inter with its interface alternates and tabular figures.
  static QString uiTabularFamily() { return QStringLiteral("Inter UI Tabular"); }
  // Family names the bundled files provided (for diagnostics and tests).
  static QStringList registeredFamilies();
  // Converts a size in logical pixels to the point size Qt wants.
  static double pointSizeFor(double px);
  static QFont iconFont(double px);
};

// Draws one icon glyph of `size` px centred in `box`.
void qkDrawIcon(QPainter& p, const QRectF& box, char32_t glyph, double size, const QColor& color);

// Told of every icon glyph qkDrawIcon draws, while set (screen checks).
void qkSetIconProbe(std::function<void(char32_t)> probe);

}  // namespace qk
