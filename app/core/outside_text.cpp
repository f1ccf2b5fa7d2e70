#include "core/outside_text.h"

namespace qk {

namespace {

bool isBidiControl(char16_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString neutralisedBidi(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    if (isBidiControl(c.unicode())) c = QChar::ReplacementCharacter;
  }
  return out;
}

std::string neutralisedBidiUtf8(const std::string& text) {
  // Every control is encoded with a lead byte 0xD8 or 0xE2: most texts are
  // returned untouched without a conversion.
  if (text.find('\xE2') == std::string::npos && text.find('\xD8') == std::string::npos) return text;
  const QString q = QString::fromStdString(text);
  const QString n = neutralisedBidi(q);
  return n == q ? text : n.toStdString();
}

}  // namespace qk
