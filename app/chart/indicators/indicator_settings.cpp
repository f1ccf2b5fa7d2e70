/*
 * Builds, edits, checks and serialises the settings of one chart indicator, with the catalogue
 * schema deciding which inputs, plots and fills count. Stored JSON enters through fromJson, which
 * runs strictRead for the shape and then validate for the ranges, and falls back to the standard
 * settings if either step rejects it. Edits return changed copies and do not validate, so a caller
 * that needs valid settings must call validate itself. Output takes two forms: toJson, which
 * strictRead can read back, and toEngine, which lays the values out in schema order. The methods
 * that call schema() need a known type and throw otherwise.
 */
#include "chart/indicators/indicator_settings.h"

#include "chart/chart_names.h"

#include <QHash>

#include <charconv>
#include <cmath>
#include <limits>

namespace qk {

using json = nlohmann::ordered_json;

namespace {

// Up to this size each whole number has its own double, so converting between double and int64_t
// loses nothing.
constexpr double kMaxExact = 9007199254740991.0;  // 2^53 - 1

// Thrown inside the strict read only; never leaves fromJson.
struct ReadFailure {};

QString numberText(double v) {
  // The finite and size tests must come before the cast, because converting NaN or a huge double
  // to int64_t is undefined.
  if (std::isfinite(v) && v == std::round(v) && std::fabs(v) <= kMaxExact)
    return QString::number(int64_t(v));
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return QString::fromLatin1(buf, int(r.ptr - buf));
}

// The integer form is tried first so that an integer is written as 14 and not as 14.0. The last
// line relies on a value that is neither integer nor text holding a number.
json valueJson(const IndicatorValue& v) {
  if (auto i = v.integer()) return *i;
  if (auto t = v.text()) return t->toStdString();
  return *v.number();
}

// Drops the alpha byte, so 0xFF102030 is stored as 0x102030, or 1056816 in decimal. No colour
// becomes null, which readColour turns back into no colour.
json colourInt(std::optional<QRgb> c) {
  if (!c) return nullptr;
  return int64_t(*c & 0xFFFFFFu);
}

json colourText(std::optional<QRgb> c) {
  if (!c) return nullptr;
  return cssColor(*c).toStdString();
}

// Reverses colourInt: null means no colour, and any other value must be an integer from 0 to
// 0xFFFFFF. The result is made fully opaque, as the stored number carries no alpha.
std::optional<QRgb> readColour(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_number_integer()) throw ReadFailure{};
  const int64_t i = v.get<int64_t>();
  // An unsigned number too large for int64_t turns negative in the conversion above, so the lower
  // bound rejects it as well.
  if (i < 0 || i > 0xFFFFFF) throw ReadFailure{};
  return QRgb(0xFF000000u | uint32_t(i));
}

// A missing key yields a shared null instead of an error, and the caller's type check then rejects
// it. The result refers into obj, so obj must outlive it. Where null is itself a legal value, use
// present instead, or a missing key would pass as null.
const json& member(const json& obj, const char* key) {
  static const json missing;
  auto it = obj.find(key);
  return it == obj.end() ? missing : *it;
}

// A member that must be there, null or not: a missing key fails the read.
const json& present(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) throw ReadFailure{};
  return *it;
}

double readNumber(const json& v) {
  if (!v.is_number()) throw ReadFailure{};
  return v.get<double>();
}

// The integer part of a number, checked to fit before it is converted.
int readIntPart(const json& v) {
  const double d = readNumber(v);
  // The range is tested on the double because converting an out-of-range double to int is
  // undefined. Within range the fraction is cut towards zero, so 2.9 reads as 2.
  if (!std::isfinite(d) || d < double(std::numeric_limits<int>::min()) ||
      d > double(std::numeric_limits<int>::max()))
    throw ReadFailure{};
  return int(std::trunc(d));
}

// Checks only the JSON type against the kind of input; ranges and listed choices are left to
// validate.
IndicatorValue readInput(const InputSpec& spec, const json& v) {
  if (spec.kind == InputKind::choice) {
    if (!v.is_string()) throw ReadFailure{};
    return QString::fromStdString(v.get<std::string>());
  }
  if (!v.is_number()) throw ReadFailure{};
  if (spec.kind == InputKind::decimal) return v.get<double>();
  // The parser stores non-negative integers as unsigned, so a parsed 14 skips this line and
  // becomes an int64_t through the double below, while -3 returns here. The detour lets the size
  // limit apply before the conversion.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  const double d = v.get<double>();
  if (std::isfinite(d) && d == std::round(d) && std::fabs(d) <= kMaxExact) return int64_t(d);
  // A fraction given for an integer input is kept as it is, so that validate can report it as
  // notWhole.
  return d;
}

// Reads by walking the schema, not the JSON: entries come out in schema order, a missing one fails
// the whole read, and names the schema lacks are ignored. It throws on the first mismatch, so it
// must be called inside a try block, as fromJson does.
IndicatorSettings strictRead(const json& obj, const IndicatorSchema& schema, const QString& id) {
  IndicatorSettings s;
  s.id = id;
  s.type = schema.id;
  const json& inputs = member(obj, "inputs");
  if (!inputs.is_object()) throw ReadFailure{};
  for (const InputSpec& spec : schema.inputs) {
    auto it = inputs.find(spec.name.toStdString());
    if (it == inputs.end()) throw ReadFailure{};
    s.inputs << std::pair{spec.name, readInput(spec, *it)};
  }
  const json& plots = member(obj, "plots");
  if (!plots.is_object()) throw ReadFailure{};
  for (const PlotSpec& spec : schema.plots) {
    auto it = plots.find(spec.id.toStdString());
    if (it == plots.end() || !it->is_object()) throw ReadFailure{};
    PlotStyle p;
    // Both colour keys must exist even when they hold null, hence present here and member for the
    // values that may not be null.
    p.color = readColour(present(*it, "color"));
    p.colorDown = readColour(present(*it, "colorDown"));
    p.opacity = readNumber(member(*it, "opacity"));
    p.width = readIntPart(member(*it, "width"));
    const json& l = member(*it, "line");
    if (!l.is_string()) throw ReadFailure{};
    auto line = plotLineFromName(QString::fromStdString(l.get<std::string>()));
    if (!line) throw ReadFailure{};
    p.line = *line;
    s.plots << std::pair{spec.id, p};
  }
  const json& fills = member(obj, "fills");
  if (!fills.is_object()) throw ReadFailure{};
  for (const FillSpec& spec : schema.fills) {
    auto it = fills.find(spec.id.toStdString());
    if (it == fills.end() || !it->is_object()) throw ReadFailure{};
    FillStyle f;
    const json& on = member(*it, "on");
    if (!on.is_boolean()) throw ReadFailure{};
    f.on = on.get<bool>();
    f.color = readColour(present(*it, "color"));
    f.colorDown = readColour(present(*it, "colorDown"));
    f.opacity = readNumber(member(*it, "opacity"));
    s.fills << std::pair{spec.id, f};
  }
  // Levels are read only for types whose schema has them; for other types the member is ignored
  // and levels stay empty.
  if (schema.levels) {
    const json& levels = member(obj, "levels");
    if (!levels.is_array()) throw ReadFailure{};
    QList<double> out;
    for (const json& l : levels) out << readNumber(l);
    s.levels = out;
  }
  // The key is required, but null is legal and leaves the precision unset.
  const json& precision = present(obj, "precision");
  if (!precision.is_null()) s.precision = readIntPart(precision);
  const json& tfs = member(obj, "timeframes");
  if (!tfs.is_array()) throw ReadFailure{};
  // Names are taken in the stored order without a check here; validate rejects the unknown ones.
  for (const json& t : tfs) {
    if (!t.is_string()) throw ReadFailure{};
    s.timeframes << QString::fromStdString(t.get<std::string>());
  }
  const json& scale = member(obj, "scaleLabel");
  const json& legend = member(obj, "legendValues");
  if (!scale.is_boolean() || !legend.is_boolean()) throw ReadFailure{};
  s.scaleLabel = scale.get<bool>();
  s.legendValues = legend.get<bool>();
  return s;
}

// Puts known names into the fixed order, then appends unknown ones in the order given, and drops
// duplicates on the way. {"H1", "X", "M5", "H1"} becomes {"M5", "H1", "X"}. Unknown names are kept
// so that validate can still report them.
QStringList canonicalTimeframes(const QStringList& given) {
  QStringList out;
  for (const QString& n : indicatorTimeframeNames())
    if (given.contains(n)) out << n;
  for (const QString& n : given)
    if (!out.contains(n)) out << n;
  return out;
}

// Compares without regard to order. After the size check, looking up the entries of one side is
// enough, provided that no key occurs twice in a map.
template <typename V>
bool sameEntries(const TextMap<V>& a, const TextMap<V>& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [k, v] : a) {
    const V* other = findIn(b, k);
    if (!other || !(*other == v)) return false;
  }
  return true;
}

// Works on its own copy of the map. An existing key keeps its position and gets the new value; a
// new key goes to the end.
template <typename V>
TextMap<V> replaced(TextMap<V> map, const QString& key, const V& value) {
  for (auto& entry : map)
    if (entry.first == key) {
      entry.second = value;
      return map;
    }
  map << std::pair{key, value};
  return map;
}

}  // namespace

QString IndicatorIssue::debugText() const {
  // Indexed by the enum value, so the names must stay in the order of IndicatorIssueKind.
  static const char* kinds[] = {"notWhole", "outOfRange", "notListed", "badLevel", "noTimeframe"};
  auto num = [](const std::optional<double>& v) {
    return v ? numberText(*v) : QStringLiteral("null");
  };
  return QStringLiteral("IndicatorIssue(") + QLatin1String(kinds[int(kind)]) +
         QStringLiteral(", ") + num(min) + QStringLiteral("..") + num(max) + QLatin1Char(')');
}

const QStringList& indicatorTimeframeNames() {
  static const QStringList names = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN1"};
  return names;
}

// Takes inputs, line styles, fills and levels from the schema. Plots start without colours, at
// full opacity and width 1, and all timeframes are on. Precision and the two flags keep the
// defaults of the class.
IndicatorSettings IndicatorSettings::standard(const IndicatorSchema& schema, const QString& id) {
  IndicatorSettings s;
  s.id = id;
  s.type = schema.id;
  for (const InputSpec& in : schema.inputs) s.inputs << std::pair{in.name, in.defaultValue};
  for (const PlotSpec& p : schema.plots)
    s.plots << std::pair{p.id, PlotStyle{std::nullopt, std::nullopt, 1.0, 1, p.line}};
  for (const FillSpec& f : schema.fills)
    s.fills << std::pair{f.id, FillStyle{f.on, std::nullopt, std::nullopt, f.opacity}};
  s.levels = schema.levels;
  s.timeframes = indicatorTimeframeNames();
  return s;
}

std::optional<IndicatorSettings> IndicatorSettings::standardOf(const QString& type,
                                                               const QString& id) {
  const IndicatorSchema* schema = indicatorSchemaFor(type);
  if (!schema) return std::nullopt;
  return standard(*schema, id);
}

// Throws std::logic_error for an unknown type, and so do validate, label, debugText and toEngine,
// which go through here. Check the type first, as fromJson does, or use standardOf, which returns
// nothing instead.
const IndicatorSchema& IndicatorSettings::schema() const {
  const IndicatorSchema* s = indicatorSchemaFor(type);
  if (!s) throw std::logic_error("indicator settings of an unknown type");
  return *s;
}

// An empty member of Changes leaves the field as it is. The type cannot be changed this way, as
// the inputs, plots and fills belong to it.
IndicatorSettings IndicatorSettings::copyWith(const Changes& c) const {
  IndicatorSettings s = *this;
  if (c.id) s.id = *c.id;
  if (c.inputs) s.inputs = *c.inputs;
  if (c.plots) s.plots = *c.plots;
  if (c.fills) s.fills = *c.fills;
  // Only the outer optional is unwrapped here: a change that holds an empty optional removes the
  // levels, while an empty change keeps them.
  if (c.levels) s.levels = *c.levels;
  if (c.timeframes) s.timeframes = canonicalTimeframes(*c.timeframes);
  // Clearing wins when a change also carries a new precision.
  if (c.clearPrecision) s.precision.reset();
  else if (c.precision) s.precision = c.precision;
  if (c.scaleLabel) s.scaleLabel = *c.scaleLabel;
  if (c.legendValues) s.legendValues = *c.legendValues;
  return s;
}

// Converts a number to the form its input expects, matching what readInput produces: 14.0 for an
// integer input is stored as integer 14, and 2 for a decimal input as 2.0. A fraction for an
// integer input stays a fraction for validate to report. With an unknown type or name the value is
// stored as given.
IndicatorSettings IndicatorSettings::withInput(const QString& name,
                                               const IndicatorValue& value) const {
  IndicatorValue stored = value;
  const IndicatorSchema* sc = indicatorSchemaFor(type);
  const InputSpec* spec = sc ? sc->input(name) : nullptr;
  if (spec && value.isNumber()) {
    const double d = *value.number();
    if (spec->kind == InputKind::decimal) stored = d;
    else if (spec->kind == InputKind::integer && std::isfinite(d) && d == std::round(d) &&
             std::fabs(d) <= kMaxExact)
      stored = int64_t(d);
  }
  IndicatorSettings s = *this;
  s.inputs = replaced(inputs, name, stored);
  return s;
}

IndicatorSettings IndicatorSettings::withPlot(const QString& plotId, const PlotStyle& style) const {
  IndicatorSettings s = *this;
  s.plots = replaced(plots, plotId, style);
  return s;
}

IndicatorSettings IndicatorSettings::withFill(const QString& fillId, const FillStyle& style) const {
  IndicatorSettings s = *this;
  s.fills = replaced(fills, fillId, style);
  return s;
}

// Returns one issue per faulty setting, keyed by place, such as "input:" plus the name or
// "level:2" for the third level. An empty result means valid. The settings are not changed.
TextMap<IndicatorIssue> IndicatorSettings::validate() const {
  TextMap<IndicatorIssue> issues;
  const IndicatorSchema& sc = schema();
  for (const InputSpec& in : sc.inputs) {
    const IndicatorValue* v = findIn(inputs, in.name);
    const QString key = QStringLiteral("input:") + in.name;
    if (in.kind == InputKind::choice) {
      if (!v || !v->text() || !in.choices.contains(*v->text()))
        issues << std::pair{key, IndicatorIssue{IndicatorIssueKind::notListed, {}, {}}};
      continue;
    }
    const std::optional<double> d = v ? v->number() : std::nullopt;
    // Number inputs in the schema must have both min and max, since they are dereferenced here. A
    // missing or non-numeric value leaves d empty, which counts as a failure.
    bool ok = d && std::isfinite(*d) && *d >= *in.min && *d <= *in.max;
    if (in.kind == InputKind::integer) {
      ok = ok && *d == std::round(*d);
      // Integer inputs report this kind for each failure, including a whole number out of range:
      // with limits 1 to 500, a value of 600 gives notWhole with 1..500.
      if (!ok) issues << std::pair{key, IndicatorIssue{IndicatorIssueKind::notWhole, in.min, in.max}};
    } else if (!ok) {
      issues << std::pair{key, IndicatorIssue{IndicatorIssueKind::outOfRange, in.min, in.max}};
    }
  }
  for (const PlotSpec& p : sc.plots) {
    const PlotStyle* st = findIn(plots, p.id);
    // A plot without a stored style is no issue, as toEngine fills in defaults for it. A missing
    // input, in contrast, is reported above.
    if (!st) continue;
    // Written as a negated range so that NaN, which fails both comparisons, is reported too.
    if (!(st->opacity >= 0 && st->opacity <= 1))
      issues << std::pair{QStringLiteral("plot:") + p.id + QStringLiteral(".opacity"),
                          IndicatorIssue{IndicatorIssueKind::outOfRange, 0.0, 1.0}};
    // Width is limited only for line plots; histograms and dots may hold any width.
    if (p.kind == PlotKind::line && (st->width < 1 || st->width > 4))
      issues << std::pair{QStringLiteral("plot:") + p.id + QStringLiteral(".width"),
                          IndicatorIssue{IndicatorIssueKind::notWhole, 1.0, 4.0}};
  }
  for (const FillSpec& f : sc.fills) {
    const FillStyle* st = findIn(fills, f.id);
    if (st && !(st->opacity >= 0 && st->opacity <= 1))
      issues << std::pair{QStringLiteral("fill:") + f.id + QStringLiteral(".opacity"),
                          IndicatorIssue{IndicatorIssueKind::outOfRange, 0.0, 1.0}};
  }
  if (levels)
    for (int i = 0; i < levels->size(); ++i)
      if (!std::isfinite(levels->at(i)))
        issues << std::pair{QStringLiteral("level:") + QString::number(i),
                            IndicatorIssue{IndicatorIssueKind::badLevel, {}, {}}};
  // An empty list is an issue as well, and one unknown name is enough to fail the whole list.
  bool tfOk = !timeframes.isEmpty();
  for (const QString& t : timeframes) tfOk = tfOk && indicatorTimeframeNames().contains(t);
  if (!tfOk)
    issues << std::pair{QStringLiteral("timeframes"),
                        IndicatorIssue{IndicatorIssueKind::noTimeframe, {}, {}}};
  if (precision && (*precision < 0 || *precision > 8))
    issues << std::pair{QStringLiteral("precision"),
                        IndicatorIssue{IndicatorIssueKind::outOfRange, 0.0, 8.0}};
  return issues;
}

// Joins the inputs the schema picks for the label: a short name of X with values 14 and 2.5 gives
// "X 14, 2.5". Missing inputs are skipped, and with none left the short name stands alone.
QString IndicatorSettings::label() const {
  const IndicatorSchema& sc = schema();
  QStringList values;
  for (const QString& name : sc.labelInputs) {
    const IndicatorValue* v = findIn(inputs, name);
    if (!v) continue;
    if (auto d = v->number()) values << numberText(*d);
    else values << *v->text();
  }
  if (values.isEmpty()) return sc.shortName;
  return sc.shortName + QLatin1Char(' ') + values.join(QStringLiteral(", "));
}

QString IndicatorSettings::debugText() const {
  return QStringLiteral("IndicatorSettings(") + id + QStringLiteral(", ") + label() +
         QLatin1Char(')');
}

// Must stay in step with strictRead, which needs these keys and types. A change of layout also
// concerns the version number that fromJson compares; on a mismatch the stored settings are
// replaced by the standard ones.
json IndicatorSettings::toJson() const {
  json j;
  j["version"] = 1;
  j["id"] = id.toStdString();
  j["type"] = type.toStdString();
  json in = json::object();
  for (const auto& [k, v] : inputs) in[k.toStdString()] = valueJson(v);
  j["inputs"] = in;
  json pl = json::object();
  for (const auto& [k, p] : plots)
    pl[k.toStdString()] = json{{"color", colourInt(p.color)},
                               {"colorDown", colourInt(p.colorDown)},
                               {"opacity", p.opacity},
                               {"width", p.width},
                               {"line", plotLineName(p.line).toStdString()}};
  j["plots"] = pl;
  json fl = json::object();
  for (const auto& [k, f] : fills)
    fl[k.toStdString()] = json{{"on", f.on},
                               {"color", colourInt(f.color)},
                               {"colorDown", colourInt(f.colorDown)},
                               {"opacity", f.opacity}};
  j["fills"] = fl;
  appendTail(j, levels);
  return j;
}

std::optional<IndicatorSettings> IndicatorSettings::fromJson(const json& value,
                                                             const QString& defaultId,
                                                             const QString& defaultType) {
  // A value that is not an object is treated as an empty one, so the defaults passed in decide
  // type and id. The references returned by member point into this copy.
  const json obj = value.is_object() ? value : json::object();
  const json& t = member(obj, "type");
  const QString type = t.is_string() ? QString::fromStdString(t.get<std::string>()) : defaultType;
  const json& i = member(obj, "id");
  QString id = defaultId;
  // An empty stored id counts as missing and gives way to the default id.
  if (i.is_string() && !i.get<std::string>().empty()) id = QString::fromStdString(i.get<std::string>());
  const IndicatorSchema* schema = indicatorSchemaFor(type);
  if (!schema) return std::nullopt;
  // Built with the id already resolved, so an instance keeps its id even when the rest of its
  // settings is rejected.
  const IndicatorSettings fallback = standard(*schema, id);
  const json& version = member(obj, "version");
  if (!version.is_number_integer() || version.get<int64_t>() != 1) return fallback;
  try {
    IndicatorSettings read = strictRead(obj, *schema, id);
    if (!read.validate().isEmpty()) return fallback;
    return read;
  } catch (...) {
    // Catches the JSON library's exceptions as well as ReadFailure, so one bad member discards all
    // the stored settings rather than mixing them with defaults.
    return fallback;
  }
}

// Walks the schema lists rather than the stored maps, so stored entries the schema lacks are left
// out and missing ones get defaults. Colours are CSS text here, not integers, so fromJson cannot
// read this form.
json IndicatorSettings::toEngine() const {
  const IndicatorSchema& sc = schema();
  json j;
  j["id"] = id.toStdString();
  j["name"] = type.toStdString();
  j["overPrice"] = sc.overPrice;
  json calc = json::array();
  for (const QString& name : sc.calcOrder) {
    const IndicatorValue* v = findIn(inputs, name);
    // The parameters are identified by position alone, so a missing input must leave a null or the
    // later ones would move up.
    calc.push_back(v ? valueJson(*v) : json(nullptr));
  }
  j["calcParams"] = calc;
  json pl = json::array();
  for (const PlotSpec& p : sc.plots) {
    const PlotStyle* st = findIn(plots, p.id);
    pl.push_back(json{{"id", p.id.toStdString()},
                      {"kind", plotKindName(p.kind).toStdString()},
                      {"role", p.role ? json(p.role->toStdString()) : json(nullptr)},
                      {"slot", p.slot},
                      {"color", st ? colourText(st->color) : json(nullptr)},
                      {"colorDown", st ? colourText(st->colorDown) : json(nullptr)},
                      {"opacity", st ? st->opacity : 1.0},
                      {"width", st ? st->width : 1},
                      {"style", plotLineName(st ? st->line : p.line).toStdString()}});
  }
  j["plots"] = pl;
  json fl = json::array();
  for (const FillSpec& f : sc.fills) {
    const FillStyle* st = findIn(fills, f.id);
    fl.push_back(json{{"id", f.id.toStdString()},
                      {"on", st ? st->on : f.on},
                      {"color", st ? colourText(st->color) : json(nullptr)},
                      {"colorDown", st ? colourText(st->colorDown) : json(nullptr)},
                      {"opacity", st ? st->opacity : f.opacity}});
  }
  j["fills"] = fl;
  // Levels are passed on only if the type has them, even when the settings hold some.
  appendTail(j, sc.levels ? levels : std::nullopt);
  return j;
}

// The members both JSON forms end with: levels, timeframes, precision and the two flags.
void IndicatorSettings::appendTail(json& j, const std::optional<QList<double>>& lv) const {
  // No levels gives null, while an empty list gives an empty array, so the two stay distinct.
  if (lv) {
    json list = json::array();
    for (double l : *lv) list.push_back(l);
    j["levels"] = list;
  } else {
    j["levels"] = nullptr;
  }
  json tf = json::array();
  for (const QString& t : timeframes) tf.push_back(t.toStdString());
  j["timeframes"] = tf;
  j["precision"] = precision ? json(*precision) : json(nullptr);
  j["scaleLabel"] = scaleLabel;
  j["legendValues"] = legendValues;
}

// The order of map entries does not count, but that of timeframes and levels does. The id counts
// too, so two instances with the same look are unequal.
bool IndicatorSettings::operator==(const IndicatorSettings& o) const {
  return id == o.id && type == o.type && sameEntries(inputs, o.inputs) &&
         sameEntries(plots, o.plots) && sameEntries(fills, o.fills) && levels == o.levels &&
         timeframes == o.timeframes && precision == o.precision && scaleLabel == o.scaleLabel &&
         legendValues == o.legendValues;
}

// Colours, opacities and levels are left out, so settings that differ only there share a hash and
// == must tell them apart. A field that == ignores must not be added here, or equal settings could
// hash differently.
std::size_t IndicatorSettings::hash() const {
  // Map entries are summed so that their order does not count, as in ==.
  std::size_t h = qHash(id) * 31 + qHash(type);
  std::size_t entries = 0;
  for (const auto& [k, v] : inputs) entries += qHash(k) ^ (v.hash() * 1099511628211ull);
  for (const auto& [k, p] : plots) entries += qHash(k) ^ (std::size_t(p.width) * 7919 + int(p.line));
  for (const auto& [k, f] : fills) entries += qHash(k) ^ std::size_t(f.on);
  h = h * 31 + entries;
  h = h * 31 + qHash(timeframes.join(QLatin1Char(',')));
  // An unset precision counts as -1, which keeps it apart from a precision of 0.
  h = h * 31 + std::size_t(precision.value_or(-1)) + (scaleLabel ? 2 : 0) + (legendValues ? 4 : 0);
  return h;
}

}  // namespace qk
