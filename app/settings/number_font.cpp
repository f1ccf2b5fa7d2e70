/*
 * Looks up each offered number font's stored text, family, labels and line height in one table,
 * indexed by the enum value. To switch fonts, fromPref() reads the preference and apply() hands
 * the font to the kit; rebuildEverything() must come after that, so that the running widgets pick
 * up the new one.
 */
#include "settings/number_font.h"

#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_text.h"


namespace qk {

namespace {

struct FontRow {
  const char* storedText;
  const char* family;
  const char* shortLabel;
  const char* fullName;
  double lineHeightFactor;
};

// Indexed by NumberFont::Member.
constexpr FontRow kFonts[] = {
    {"inter", "Inter", "Inter", "Inter", 1.21},
    {"jetbrains-mono", "JetBrains Mono", "JetBrains", "JetBrains Mono", 1.32},
    {"ibm-plex-mono", "IBM Plex Mono", "Plex", "IBM Plex Mono", 1.3},
    {"roboto-mono", "Roboto Mono", "Roboto", "Roboto Mono", 1.319},
    {"source-code-pro", "Source Code Pro", "Source", "Source Code Pro", 1.257},
};

// There is no range check: the rows must stand in the order of Member, one for each, or a font
// gets another's data.
const FontRow& row(NumberFont font) { return kFonts[int(NumberFont::Member(font))]; }

}  // namespace

QString NumberFont::storedText() const { return QString::fromLatin1(row(*this).storedText); }
QString NumberFont::family() const { return QString::fromLatin1(row(*this).family); }
double NumberFont::lineHeightFactor() const { return row(*this).lineHeightFactor; }
QString NumberFont::shortLabel() const { return QString::fromLatin1(row(*this).shortLabel); }
QString NumberFont::fullName() const { return QString::fromLatin1(row(*this).fullName); }

void NumberFont::apply() const { QkText::setNumberFont(family(), lineHeightFactor()); }

QList<NumberFont> NumberFont::values() {
  return {inter, jetBrainsMono, ibmPlexMono, robotoMono, sourceCodePro};
}

NumberFont NumberFont::fromPref(const std::optional<QString>& text) {
  if (text) {
    // Only fonts listed in values() can be read back, so a new member must be added there too.
    for (NumberFont font : values()) {
      if (font.storedText() == *text) return font;
    }
  }
  return inter;
}

void rebuildEverything() { live_texts::sendNumberFontChange(); }

}  // namespace qk
