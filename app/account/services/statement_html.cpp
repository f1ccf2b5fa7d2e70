#include "account/services/statement_html.h"

#include <QStringView>
#include <algorithm>

namespace qk {

namespace {

// Hand-written matchers of the three patterns (case-insensitive, \s as any
// white space): a statement is several megabytes and regular expressions
// over all of it cost many times a copy of the text.
class Scanner {
 public:
  Scanner(QStringView text, qsizetype at) : _t(text), _i(at) {}
  qsizetype pos() const { return _i; }
  void spaces() {
    while (_i < _t.size() && _t[_i].isSpace()) ++_i;
  }
  bool someSpaces() {
    const qsizetype from = _i;
    spaces();
    return _i > from;
  }
  // `word` in ASCII lower case.
  bool word(QLatin1StringView word) {
    if (_t.size() - _i < word.size()) return false;
    for (qsizetype k = 0; k < word.size(); ++k)
      if (_t[_i + k].toLower() != QLatin1Char(word[k])) return false;
    _i += word.size();
    return true;
  }
  bool quote() {
    if (_i < _t.size() && (_t[_i] == u'"' || _t[_i] == u'\'')) {
      ++_i;
      return true;
    }
    return false;
  }
  void unquoted() {
    while (_i < _t.size() && _t[_i] != u'"' && _t[_i] != u'\'') ++_i;
  }
  bool optional(char16_t c) {
    if (_i < _t.size() && _t[_i] == c) ++_i;
    return true;
  }

 private:
  QStringView _t;
  qsizetype _i;
};

// The end of "@media (prefers-color-scheme: dark)" starting at `at`, or -1.
qsizetype darkQueryEnd(QStringView t, qsizetype at) {
  Scanner s(t, at + 1);
  if (!s.word(QLatin1StringView("media"))) return -1;
  s.spaces();
  if (!s.word(QLatin1StringView("("))) return -1;
  s.spaces();
  if (!s.word(QLatin1StringView("prefers-color-scheme"))) return -1;
  s.spaces();
  if (!s.word(QLatin1StringView(":"))) return -1;
  s.spaces();
  if (!s.word(QLatin1StringView("dark"))) return -1;
  s.spaces();
  if (!s.word(QLatin1StringView(")"))) return -1;
  return s.pos();
}

// The end of a colour-scheme meta element starting at `at`, or -1.
qsizetype schemeMetaEnd(QStringView t, qsizetype at) {
  Scanner s(t, at + 1);
  if (!s.word(QLatin1StringView("meta")) || !s.someSpaces() || !s.word(QLatin1StringView("name"))) return -1;
  s.spaces();
  if (!s.word(QLatin1StringView("="))) return -1;
  s.spaces();
  if (!s.quote() || !s.word(QLatin1StringView("color-scheme")) || !s.quote() || !s.someSpaces() ||
      !s.word(QLatin1StringView("content")))
    return -1;
  s.spaces();
  if (!s.word(QLatin1StringView("="))) return -1;
  s.spaces();
  if (!s.quote()) return -1;
  s.unquoted();
  if (!s.quote()) return -1;
  s.spaces();
  s.optional(u'/');
  if (!s.word(QLatin1StringView(">"))) return -1;
  return s.pos();
}

// Where the policy goes: after a leading byte-order mark, white space and
// doctype declaration, each optional.
qsizetype documentStart(QStringView t) {
  qsizetype i = 0;
  if (i < t.size() && t[i] == QChar(0xFEFF)) ++i;
  while (i < t.size() && t[i].isSpace()) ++i;
  Scanner s(t, i);
  if (s.word(QLatin1StringView("<!doctype"))) {
    const qsizetype close = t.indexOf(u'>', s.pos());
    if (close >= 0) return close + 1;
  }
  return i;
}

QString statementDefaultStyle(bool dark, const StatementColours& c) {
  // Zero specificity (:where), so that any rule of the document wins; on
  // the body, so that a body background of the document's own still reaches
  // the whole canvas.
  const auto hex = [](QRgb v) { return QStringLiteral("#%1").arg(v & 0xFFFFFFu, 6, 16, QLatin1Char('0')); };
  return QStringLiteral("<style>:where(:root){color-scheme:%1}:where(body){background-color:%2;color:%3}</style>")
      .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), hex(c.background), hex(c.text));
}

}  // namespace

QString themedStatementHtml(const QString& html, bool dark, const std::optional<StatementColours>& colours) {
  const QString defaults = colours ? statementDefaultStyle(dark, *colours) : QString();
  const QStringView t(html);
  const QLatin1StringView media = dark ? QLatin1StringView("@media all") : QLatin1StringView("@media not all");
  const QLatin1StringView meta = dark ? QLatin1StringView("<meta name=\"color-scheme\" content=\"dark\">")
                                      : QLatin1StringView("<meta name=\"color-scheme\" content=\"light\">");
  const qsizetype start = documentStart(t);
  QString out;
  out.reserve(html.size() + qsizetype(sizeof(kStatementPolicy)) + defaults.size() + 64);
  // Both rewrites never span the start, so the policy goes in on the way.
  qsizetype copied = 0;
  bool policy = false;
  auto copyTo = [&](qsizetype end) {
    if (!policy && end >= start) {
      if (copied < start) out.append(t.mid(copied, start - copied));
      out.append(QLatin1StringView(kStatementPolicy));
      out.append(defaults);
      copied = std::max(copied, start);
      policy = true;
    }
    out.append(t.mid(copied, end - copied));
    copied = end;
  };
  qsizetype i = 0;
  qsizetype at = -2, lt = -2;  // the next '@' and '<' at or after i; -1: none
  while (i < t.size()) {
    if (at != -1 && at < i) at = t.indexOf(u'@', i);
    if (lt != -1 && lt < i) lt = t.indexOf(u'<', i);
    const qsizetype next = at < 0 ? lt : (lt < 0 ? at : std::min(at, lt));
    if (next < 0) break;
    const qsizetype end = t[next] == u'@' ? darkQueryEnd(t, next) : schemeMetaEnd(t, next);
    if (end < 0) {
      i = next + 1;
      continue;
    }
    copyTo(next);
    out.append(t[next] == u'@' ? media : meta);
    copied = end;
    i = end;
  }
  copyTo(t.size());
  return out;
}

bool StatementNavigationGuard::allow(const std::optional<QUrl>& url, bool mainFrame) {
  if (!mainFrame || !_waiting) return false;
  bool itself = !url;
  if (url) {
    const QString scheme = url->scheme().toLower();
    itself = scheme.isEmpty() || scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
             (_own && *url == *_own);
  }
  if (!itself) return false;
  _waiting = false;
  return true;
}

}  // namespace qk
