/*
 * Keeps a program-wide list of licence sources and runs them when entries are asked for. Shipped
 * licences are registered as closures that read their resource file only then. A flag beside the
 * list makes their registration happen once, and reset() clears both. Nothing here locks, so calls
 * from several threads need their own ordering.
 */
#include "qk_ui/legal/license_registry.h"

#include <QFile>
#include <QRegularExpression>

namespace qk {

namespace {

// Built on first use, so a source can be added even while other static objects are being set up.
QList<LicenseSource>& sources() {
  static QList<LicenseSource> s;
  return s;
}

bool& bundledRegistered() {
  static bool done = false;
  return done;
}

}  // namespace

QStringList LicenseEntry::paragraphs() const {
  // Line ends are unified first, because the pattern allows only spaces and tabs between two
  // newlines: "A\r\n\r\nB" becomes "A\n\nB" and gives "A" and "B". Trimming removes newlines left
  // over from longer gaps, and also the indent of a paragraph's first line.
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList out;
  for (const QString& p : t.split(QRegularExpression(QStringLiteral("\n[ \t]*\n"))))
    if (!p.trimmed().isEmpty()) out << p.trimmed();
  return out;
}

void LicenseRegistry::addSource(LicenseSource source) { sources() << std::move(source); }

QList<LicenseEntry> LicenseRegistry::entries() {
  QList<LicenseEntry> all;
  // Each call runs the sources again, so files are read again and nothing is cached. Empty
  // functions are skipped, since calling one would throw.
  for (const LicenseSource& s : sources())
    if (s) all << s();
  return all;
}

QStringList LicenseRegistry::packages() {
  QStringList names;
  for (const LicenseEntry& e : entries())
    for (const QString& p : e.packages)
      if (!names.contains(p)) names << p;
  return names;
}

int LicenseRegistry::sourceCount() { return int(sources().size()); }

void LicenseRegistry::reset() {
  sources().clear();
  // Without this, registerBundledLicenses would do nothing after a reset and the registry would
  // stay empty.
  bundledRegistered() = false;
}

// Rows with the same component name end up under one heading on the licence page, in this order.
// The shared notice is listed once for each chart engine so that both show it.
const QList<BundledLicense>& bundledLicenses() {
  // The chart engines share one notice file (bundled with the chart page);
  // the QR code library draws the two-step enrolment's code.
  static const QList<BundledLicense> list = {
      {{QStringLiteral("KLineChart")}, QStringLiteral("assets/chart/klinechart/LICENSE")},
      {{QStringLiteral("KLineChart")}, QStringLiteral("assets/chart/klinechart/NOTICE")},
      {{QStringLiteral("TradingView Lightweight Charts")},
       QStringLiteral("assets/chart/klinechart/LICENSE-lightweight-charts")},
      {{QStringLiteral("TradingView Lightweight Charts")},
       QStringLiteral("assets/chart/klinechart/NOTICE")},
      {{QStringLiteral("Inter")}, QStringLiteral("assets/fonts/Inter/OFL.txt")},
      {{QStringLiteral("JetBrains Mono")}, QStringLiteral("assets/fonts/JetBrainsMono/OFL.txt")},
      {{QStringLiteral("IBM Plex Mono")}, QStringLiteral("assets/fonts/IBMPlexMono/OFL.txt")},
      {{QStringLiteral("Roboto Mono")}, QStringLiteral("assets/fonts/RobotoMono/OFL.txt")},
      {{QStringLiteral("Source Code Pro")}, QStringLiteral("assets/fonts/SourceCodePro/OFL.txt")},
      {{QStringLiteral("QR Code generator")}, QStringLiteral("assets/licenses/qrcodegen/LICENSE")},
  };
  return list;
}

QString bundledLicenseMissingText(const QString& assetPath) {
  return QStringLiteral("The licence text for this component could not be loaded (") + assetPath +
         QStringLiteral(").");
}

LicenseSource bundledLicenseSource(const BundledLicense& licence) {
  // Captured by value, because the source is stored and may outlive the caller's reference.
  return [licence] {
    QFile f(QStringLiteral(":/") + licence.assetPath);
    QString text;
    if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
    // A failed open and an empty file both end here, so the component stays listed with a sentence
    // in place of its text.
    if (text.isEmpty()) text = bundledLicenseMissingText(licence.assetPath);
    return QList<LicenseEntry>{{licence.packages, text}};
  };
}

void registerBundledLicenses() {
  if (bundledRegistered()) return;
  bundledRegistered() = true;
  for (const BundledLicense& l : bundledLicenses()) LicenseRegistry::addSource(bundledLicenseSource(l));
}

}  // namespace qk
