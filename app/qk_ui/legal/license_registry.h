#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace qk {

// One licence text and the components it covers.
struct LicenseEntry {
  QStringList packages;
  QString text;
  // Paragraphs of the plain text, separated by blank lines.
  QStringList paragraphs() const;
};

// Gives its entries when the licence page asks; nothing is read before.
using LicenseSource = std::function<QList<LicenseEntry>()>;

// The application's licence registry: the licence page lists what it holds.
class LicenseRegistry {
 public:
  static void addSource(LicenseSource source);
  // Every entry of every source, in the order the sources were added.
  static QList<LicenseEntry> entries();
  // The component names, in order of first appearance.
  static QStringList packages();
  static int sourceCount();
  // Empties the registry (tests).
  static void reset();
};

// A licence that ships as an asset file with the application.
struct BundledLicense {
  QStringList packages;
  QString assetPath;
};

// The shipped licence files, in order.
const QList<BundledLicense>& bundledLicenses();
// Adds one source per shipped licence; later calls do nothing.
void registerBundledLicenses();
// "The licence text for this component could not be loaded (<path>)."
QString bundledLicenseMissingText(const QString& assetPath);
// The source of one shipped licence: its asset text, or the missing-text
// sentence when the asset cannot be loaded.
LicenseSource bundledLicenseSource(const BundledLicense& licence);

}  // namespace qk
