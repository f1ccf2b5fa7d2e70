/*
 * Adds invisible characters that steer line wrapping: e-mail addresses and phone numbers are held
 * together, and paths may break after a separator. The result differs from the input, so it suits
 * display rather than comparison.
 */
#include "qk_ui/format/text_breaks.h"

#include <QRegularExpression>

namespace qk {

namespace {

constexpr QChar kWordJoiner(0x2060);   // no break here
constexpr QChar kBreakChance(0x200B);  // a break may go here
constexpr QChar kNoBreakSpace(0x00A0);

// Rewrites every match of `re` in `text` through `fix`.
template <typename Fix>
QString rewrite(const QString& text, const QRegularExpression& re, Fix fix) {
  QString out;
  qsizetype at = 0;
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    // Matches refer to the unchanged input, so their positions stay valid while out grows.
    const QRegularExpressionMatch m = it.next();
    out += text.mid(at, m.capturedStart() - at);
    out += fix(m.captured());
    at = m.capturedEnd();
  }
  out += text.mid(at);
  return out;
}

QString joined(const QString& piece) {
  QString out;
  for (const QChar c : piece) {
    if (c.isSpace()) {
      out += kNoBreakSpace;
      continue;
    }
    out += c;
    if (c == u'-' || c == u'/' || c == u'.') out += kWordJoiner;
  }
  return out;
}

QString pathBreaks(const QString& path) {
  QString out;
  for (const QChar c : path) {
    out += c;
    if (c == u'/' || c == u'\\') out += kBreakChance;
    else if (c == u'-') out += kWordJoiner;
  }
  return out;
}

}  // namespace

QString qkBreakFriendly(const QString& text) {
  static const QRegularExpression email(QStringLiteral(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)+)"));
  // Needs a leading plus, or a bracket followed by a digit, so "10-20-30" is left alone.
  static const QRegularExpression phone(QStringLiteral(R"((?:\+|\(\d)[\d \-()]{4,}\d)"));
  // Needs two separators, so "and/or" is not taken for a path.
  static const QRegularExpression path(QStringLiteral(R"((?:[A-Za-z]:)?[~.]{0,2}[/\\][^\s/\\]+(?:[/\\][^\s/\\]*)+)"));
  if (text.isEmpty()) return text;
  QString out = rewrite(text, email, joined);
  out = rewrite(out, phone, joined);
  return rewrite(out, path, pathBreaks);
}

}  // namespace qk
