/*
 * Registers the bundled .ttf resources with Qt once and builds icon drawing on top of them.
 * Lookups that depend on the fonts call ensureRegistered themselves, so callers need not do it
 * first, but a QGuiApplication must exist by the first call.
 */
#include "qk_ui/theme/qk_fonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "core/log.h"

namespace qk {

namespace {
// -1 means not tried yet; 0 or more is the count so far, so a run that found no fonts is not
// repeated.
int g_registered = -1;
QStringList g_families;
std::function<void(char32_t)> g_iconProbe;
}  // namespace

int QkFonts::ensureRegistered() {
  if (g_registered >= 0) return g_registered;
  g_registered = 0;
  QDirIterator it(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                  QDirIterator::Subdirectories);
  QStringList files;
  while (it.hasNext()) files << it.next();
  // Sorted so that the registration order, and with it g_families, does not depend on the
  // iterator's order.
  files.sort();
  for (const QString& f : files) {
    const int id = QFontDatabase::addApplicationFont(f);
    if (id < 0) {
      logLine(QStringLiteral("fonts: WARNING: could not register ") + f);
      continue;
    }
    ++g_registered;
    for (const QString& fam : QFontDatabase::applicationFontFamilies(id))
      if (!g_families.contains(fam)) g_families << fam;
  }
  if (files.isEmpty()) logLine(QStringLiteral("fonts: WARNING: no bundled fonts found"));
  return g_registered;
}

QStringList QkFonts::registeredFamilies() {
  ensureRegistered();
  return g_families;
}

QString QkFonts::numberFace(const QString& family) {
  if (family == uiFamily()) {
    static const QString tabular = QStringLiteral("Inter Tabular");
    if (registeredFamilies().contains(tabular)) return tabular;
  }
  return family;
}

double QkFonts::pointSizeFor(double px) {
  double dpi = 96.0;
  if (auto* s = QGuiApplication::primaryScreen()) dpi = s->logicalDotsPerInchY();
  if (dpi <= 0) dpi = 96.0;
  // A point is 1/72 inch: 12 px at 96 dpi gives 12 * 72 / 96 = 9 points.
  return px * 72.0 / dpi;
}

QFont QkFonts::iconFont(double px) {
  ensureRegistered();
  QFont f(iconFamily());
  f.setFamilies({iconFamily()});
  f.setPointSizeF(pointSizeFor(px));
  // With merging off, a code point the icon font lacks is not borrowed from another font.
  f.setStyleStrategy(QFont::NoFontMerging);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

void qkSetIconProbe(std::function<void(char32_t)> probe) { g_iconProbe = std::move(probe); }

void qkDrawIcon(QPainter& p, const QRectF& box, char32_t glyph, double size, const QColor& color) {
  if (g_iconProbe) g_iconProbe(glyph);
  p.save();
  p.setFont(QkFonts::iconFont(size));
  p.setPen(color);
  p.drawText(box, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
  p.restore();
}

}  // namespace qk
