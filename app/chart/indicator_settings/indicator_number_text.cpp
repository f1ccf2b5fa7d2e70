/*
 * Converts indicator values to display text and typed text back to values, for number fields and
 * for summary lines. The two number formatters pick a text that still stands for the exact value,
 * falling back to the shortest form where fixed decimals would change it. IndicatorNumberSpec
 * builds on them: parse is the one reading of a field, and both matches and stepBy go through it.
 * The two summary lines take their inputs from indicatorWindowInputs, so they list them in the
 * same order. No state is kept between calls.
 */
#include "chart/indicator_settings/indicator_number_text.h"

#include "chart/indicators/indicator_names.h"
#include "l10n/app_localizations_lookup.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qk {

namespace {

// Within this size each whole number is its own double, so the int64_t cast in
// indicatorShortestText is exact.
constexpr double kMaxExact = 9007199254740991.0;  // 2^53 - 1

// The whole text as one number of type T, else none.
template <typename T>
std::optional<T> readWhole(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const QByteArray bytes = text.toLatin1();
  T v{};
  auto r = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v);
  // Both checks count: "12abc" reads 12 but stops early, and a number too large for T reports an
  // error. from_chars takes no leading space or plus sign, which is why parse trims first.
  if (r.ec != std::errc() || r.ptr != bytes.constData() + bytes.size()) return std::nullopt;
  return v;
}

std::optional<double> readDecimal(const QString& text) { return readWhole<double>(text); }
std::optional<int64_t> readInteger(const QString& text) { return readWhole<int64_t>(text); }

QString plainFixed(double v, int decimals) {
  // A double has at most 309 digits before the point, so sign, point and terminator leave room for
  // 88 decimals.
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return QString::fromLatin1(buf, n);
}

}  // namespace

QString indicatorShortestText(double v) {
  if (std::isnan(v)) return QStringLiteral("NaN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // Negative zero passes this test too and shows as "0".
  if (v == std::round(v) && std::fabs(v) <= kMaxExact) return QString::number(int64_t(v));
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString indicatorFixedText(double v, int decimals) {
  if (!std::isfinite(v) || std::fabs(v) >= 1e21) return indicatorShortestText(v);
  const QString fixed = plainFixed(v, decimals);
  // 2.5 at 2 decimals gives "2.50", which reads back as 2.5 and stays; 1.234 gives "1.23", so the
  // shortest text "1.234" is returned instead.
  auto back = readDecimal(fixed);
  if (back && *back == v) return fixed;
  return indicatorShortestText(v);
}

int indicatorDecimalsOf(double step) {
  const QString text = indicatorShortestText(step);
  const int dot = text.indexOf('.');
  if (dot < 0 || text.contains('e')) return 2;
  // "0.001" has five characters with the point at index 1, so 5 - 1 - 1 = 3; 0.5 would give 1 and
  // is raised to 2.
  return std::max(2, int(text.size() - dot - 1));
}

QString IndicatorNumberSpec::format(const IndicatorValue& value) const {
  if (auto i = value.integer()) return QString::number(*i);
  // Text comes back unchanged, so what parse could not read stays visible as typed.
  if (auto t = value.text()) return *t;
  const double v = *value.number();
  if (integer || decimals < 0) return indicatorShortestText(v);
  return indicatorFixedText(v, decimals);
}

// What is no number comes back as a text value, untrimmed. An integer field reads "20" as an
// integer but "20.5" as a decimal, so the fraction is kept and not cut off.
IndicatorValue IndicatorNumberSpec::parse(const QString& text) const {
  const QString trimmed = text.trimmed();
  if (integer)
    if (auto i = readInteger(trimmed)) return IndicatorValue(*i);
  if (auto d = readDecimal(trimmed)) return IndicatorValue(*d);
  return IndicatorValue(text);
}

// Numbers compare by value, so "2.0" matches 2 as well as "2.00" does. Text has to match character
// for character, spaces included.
bool IndicatorNumberSpec::matches(const QString& text, const IndicatorValue& value) const {
  const IndicatorValue parsed = parse(text);
  if (value.isText()) return parsed.isText() && *parsed.text() == *value.text();
  return parsed.isNumber() && *parsed.number() == *value.number();
}

IndicatorValue IndicatorNumberSpec::stepBy(const QString& text, const IndicatorValue& value,
                                           int direction) const {
  const IndicatorValue parsed = parse(text);
  double start = 0;
  // What is typed wins over the stored value; the lower bound, then 0, serve only when neither is
  // a number.
  if (parsed.isNumber()) start = *parsed.number();
  else if (value.isNumber()) start = *value.number();
  else if (min) start = *min;
  double next = start + direction * step;
  if (integer) next = std::round(next);  // halves away from zero
  if (min && next < *min) next = *min;
  if (max && next > *max) next = *max;
  if (integer) return IndicatorValue(int64_t(next));
  // Cut to a few digits more than shown, so 0.1 + 0.2 steps to 0.3.
  const QString cut = plainFixed(next, decimals < 0 ? 6 : decimals + 2);
  // With 2 decimals, 0.30000000000000004 was printed as "0.3000" and reads back here as 0.3.
  return IndicatorValue(readDecimal(cut).value_or(next));
}

// Filters characters only: "1,234.5" becomes "1234.5", but "1-2" passes and is left for parse to
// judge.
QString indicatorNumberCharacters(const QString& text) {
  QString out;
  for (QChar c : text)
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') out += c;
  return out;
}

// The list points into the schema, so the schema must outlive it.
QList<const InputSpec*> indicatorWindowInputs(const IndicatorSchema& schema) {
  QList<const InputSpec*> out;
  if (schema.id == QLatin1String("QK_BOLL")) {
    // The check for leftovers below compares addresses, so it relies on schema.input returning
    // pointers into schema.inputs.
    for (const char* name : {"period", "deviation", "shift", "applyTo"})
      if (const InputSpec* in = schema.input(QString::fromLatin1(name))) out << in;
    // Anything the fixed order does not name keeps its place after it.
    for (const InputSpec& in : schema.inputs)
      if (!out.contains(&in)) out << &in;
    return out;
  }
  for (const InputSpec& in : schema.inputs) out << &in;
  return out;
}

// An unknown type still gives a line: its raw name, then symbol and timeframe without inputs.
QString indicatorNumbersLine(const AppLocalizations& l10n, const IndicatorSettings& settings,
                             const QString& symbol, const QString& timeframeText) {
  const IndicatorSchema* schema = indicatorSchemaFor(settings.type);
  QStringList parts;
  parts << (schema ? schema->shortName : settings.type);
  if (schema) {
    for (const InputSpec* in : indicatorWindowInputs(*schema)) {
      const IndicatorValue* v = findIn(settings.inputs, in->name);
      if (!v) continue;
      // A zero shift is left out here, though indicatorStandardValues does list it.
      if (in->name == QLatin1String("shift") && v->isNumber() && *v->number() == 0) continue;
      if (in->kind == InputKind::choice && v->isText())
        parts << indicatorChoiceLabel(l10n, *v->text());
      else if (in->kind == InputKind::decimal && v->isDecimal())
        parts << indicatorFixedText(*v->number(), 2);
      else if (auto t = v->text()) {
        if (!t->trimmed().isEmpty()) parts << *t;  // a cleared field leaves no gap
      } else if (auto i = v->integer())
        parts << QString::number(*i);
      else
        parts << indicatorShortestText(*v->number());
    }
  }
  return parts.join(' ') + QStringLiteral(" · ") + symbol + ' ' + timeframeText;
}

// Decimals follow the input's step, unlike the fixed 2 of the numbers line: a default of 2 with
// step 0.001 shows "2.000". A missing step counts as 0.01, which gives 2 digits.
QString indicatorStandardValues(const AppLocalizations& l10n, const IndicatorSchema& schema) {
  QStringList parts;
  for (const InputSpec* in : indicatorWindowInputs(schema)) {
    const IndicatorValue& v = in->defaultValue;
    if (in->kind == InputKind::choice && v.isText())
      parts << indicatorChoiceLabel(l10n, *v.text());
    else if (in->kind == InputKind::decimal && v.isNumber())
      parts << indicatorFixedText(*v.number(), indicatorDecimalsOf(in->step.value_or(0.01)));
    else if (auto t = v.text())
      parts << *t;
    else
      parts << indicatorShortestText(*v.number());
  }
  return l10n.indicatorStandardValues(parts.join(QStringLiteral(" · ")));
}

QString indicatorIssueMessage(const AppLocalizations& l10n, const IndicatorIssue& issue) {
  // A missing bound becomes an empty string, so the message gets both arguments either way.
  auto bound = [](const std::optional<double>& b) {
    return b ? indicatorShortestText(*b) : QString();
  };
  switch (issue.kind) {
    case IndicatorIssueKind::notWhole:
      return l10n.indicatorIssueNotWhole(bound(issue.min), bound(issue.max));
    case IndicatorIssueKind::outOfRange:
      return l10n.indicatorIssueOutOfRange(bound(issue.min), bound(issue.max));
    case IndicatorIssueKind::notListed: return l10n.indicatorIssueNotListed();
    case IndicatorIssueKind::noTimeframe: return l10n.indicatorIssueNoTimeframe();
    case IndicatorIssueKind::badLevel: return l10n.indicatorIssueBadLevel();
  }
  return {};
}

}  // namespace qk
