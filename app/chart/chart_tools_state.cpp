/*
 * Converts drawings, their points and indicators to and from JSON, and builds changed copies of
 * them and of the tools state. The readers throw ChartFormatError when a required field is missing
 * or has the wrong type, and a drawing or indicator hands its nested parts to their own readers.
 * The writers leave out unset or false optional fields, which the readers take as unset or false
 * again. The copying methods leave the original untouched.
 */
#include "chart/chart_tools_state.h"

#include <QHash>

namespace qk {

using json = nlohmann::ordered_json;

namespace {

// True for signed and unsigned integers alike, which is why callers check the upper bound of
// unsigned values separately; 5.0 is refused as a float.
bool isInteger(const json& v) { return v.is_number_integer(); }

std::optional<QString> optionalText(const json& obj, const char* key, const char* error) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ChartFormatError(error);
  return QString::fromStdString(it->get<std::string>());
}

// A missing key or null reads as false, while another type, such as the number 1, throws.
bool optionalTrue(const json& obj, const char* key, const char* error) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw ChartFormatError(error);
  return it->get<bool>();
}

// Used on reading only: toJson writes the name held in memory, so an old name disappears once the
// indicator is saved again.
const QHash<QString, QString>& olderTypeNames() {
  static const QHash<QString, QString> map = {
      {"MA", "QK_MA"},   {"EMA", "QK_EMA"},   {"BOLL", "QK_BOLL"},     {"SAR", "QK_SAR"},
      {"DMI", "QK_ADX"}, {"RSI", "QK_RSI"},   {"MACD", "QK_MACD"},     {"CCI", "QK_CCI"},
      {"MTM", "QK_MOMENTUM"}, {"WR", "QK_WPR"}, {"OBV", "QK_OBV"}, {"AO", "QK_AO"},
      {"VOL", "QK_VOLUMES"}};
  return map;
}

}  // namespace

json ChartDrawingPoint::toJson() const { return json{{"timeUs", timeUs}, {"price", price}}; }

ChartDrawingPoint ChartDrawingPoint::fromJson(const json& j) {
  if (!j.is_object()) throw ChartFormatError("not a drawing point");
  auto t = j.find("timeUs");
  auto p = j.find("price");
  // The parser keeps non-negative numbers as unsigned, so 9223372036854775808 would pass as an
  // integer and turn negative in int64_t; it is refused instead. The end() tests must come first,
  // as the later ones dereference the iterators.
  if (t == j.end() || p == j.end() || !isInteger(*t) || !isInteger(*p) ||
      (t->is_number_unsigned() && t->get<uint64_t>() > uint64_t(INT64_MAX)) ||
      (p->is_number_unsigned() && p->get<uint64_t>() > uint64_t(INT64_MAX)))
    throw ChartFormatError("not a drawing point");
  return {t->get<int64_t>(), p->get<int64_t>()};
}

// An empty optional in the changes means "keep", so removing a colour or width needs its own flag,
// and that flag wins over a value given with it. Text has no such flag here and can only be
// replaced.
ChartDrawing ChartDrawing::copyWith(const Changes& c) const {
  ChartDrawing d = *this;
  if (c.points) d.points = *c.points;
  if (c.text) d.text = c.text;
  if (c.clearColor) d.color.reset();
  else if (c.color) d.color = c.color;
  if (c.clearWidth) d.width.reset();
  else if (c.width) d.width = c.width;
  if (c.locked) d.locked = *c.locked;
  if (c.hidden) d.hidden = *c.hidden;
  return d;
}

json ChartDrawing::toJson() const {
  json j;
  j["id"] = id.toStdString();
  j["name"] = name.toStdString();
  json pts = json::array();
  for (const ChartDrawingPoint& p : points) pts.push_back(p.toJson());
  j["points"] = pts;
  if (text) j["text"] = text->toStdString();
  if (color) j["color"] = color->toStdString();
  if (width) j["width"] = *width;
  if (locked) j["locked"] = true;
  if (hidden) j["hidden"] = true;
  return j;
}

ChartDrawing ChartDrawing::fromJson(const json& j) {
  const char* bad = "not a drawing";
  if (!j.is_object()) throw ChartFormatError(bad);
  auto id = j.find("id");
  auto name = j.find("name");
  auto points = j.find("points");
  if (id == j.end() || !id->is_string() || name == j.end() || !name->is_string() ||
      points == j.end() || !points->is_array())
    throw ChartFormatError(bad);
  ChartDrawing d;
  d.id = QString::fromStdString(id->get<std::string>());
  d.name = QString::fromStdString(name->get<std::string>());
  d.text = optionalText(j, "text", bad);
  d.color = optionalText(j, "color", bad);
  auto w = j.find("width");
  if (w != j.end() && !w->is_null()) {
    if (!isInteger(*w) || (w->is_number_unsigned() && w->get<uint64_t>() > uint64_t(INT64_MAX)))
      throw ChartFormatError(bad);
    d.width = w->get<int64_t>();
  }
  d.locked = optionalTrue(j, "locked", bad);
  d.hidden = optionalTrue(j, "hidden", bad);
  // One bad point throws, so the whole drawing is refused rather than loaded with points missing.
  for (const json& p : *points) d.points << ChartDrawingPoint::fromJson(p);
  return d;
}

// The indicator's own settings win; otherwise the standard ones for its name are used, and the
// result is empty when there are none.
std::optional<IndicatorSettings> ChartIndicator::resolved() const {
  if (settings) return settings;
  return IndicatorSettings::standardOf(name, name);
}

json ChartIndicator::engineMessage() const {
  if (auto r = resolved()) return r->toEngine();
  // Without any settings the engine gets just the name and the overPrice flag.
  return json{{"name", name.toStdString()}, {"overPrice", overPrice}};
}

ChartIndicator ChartIndicator::withSettings(const IndicatorSettings& s) const {
  ChartIndicator c = *this;
  c.settings = s;
  return c;
}

ChartIndicator ChartIndicator::withHidden(bool h) const {
  ChartIndicator c = *this;
  c.hidden = h;
  return c;
}

// Compares resolved settings, so an indicator with none of its own equals one that spells out the
// standard values.
bool ChartIndicator::operator==(const ChartIndicator& o) const {
  return name == o.name && overPrice == o.overPrice && hidden == o.hidden &&
         resolved() == o.resolved();
}

json ChartIndicator::toJson() const {
  json j;
  j["name"] = name.toStdString();
  j["overPrice"] = overPrice;
  // Only the indicator's own settings are written, not the resolved ones, so one without them
  // still follows the standard after reloading.
  if (settings) j["settings"] = settings->toJson();
  if (hidden) j["hidden"] = true;
  return j;
}

ChartIndicator ChartIndicator::fromJson(const json& j) {
  if (!j.is_object()) throw ChartFormatError("not an indicator", j.dump());
  auto n = j.find("name");
  auto o = j.find("overPrice");
  if (n == j.end() || !n->is_string() || o == j.end() || !o->is_boolean())
    throw ChartFormatError("not an indicator", j.dump());
  ChartIndicator c;
  const QString stored = QString::fromStdString(n->get<std::string>());
  // A name outside the table is kept as it stands: "WR" becomes "QK_WPR", while "QK_WPR" stays.
  // The settings below are read under the new name, so this must come first.
  c.name = olderTypeNames().value(stored, stored);
  c.overPrice = o->get<bool>();
  auto s = j.find("settings");
  if (s != j.end() && !s->is_null()) c.settings = IndicatorSettings::fromJson(*s, c.name, c.name);
  auto h = j.find("hidden");
  // More lenient than a drawing's flags: a value that is not a boolean counts as false instead of
  // throwing.
  c.hidden = h != j.end() && h->is_boolean() && h->get<bool>();
  return c;
}

ChartToolsState ChartToolsState::copyWith(const Changes& c) const {
  ChartToolsState s = *this;
  if (c.indicators) s.indicators = *c.indicators;
  if (c.drawings) s.drawings = *c.drawings;
  if (c.placing) s.placing = c.placing;
  if (c.selectedDrawingId) s.selectedDrawingId = c.selectedDrawingId;
  if (c.drawingsHidden) s.drawingsHidden = *c.drawingsHidden;
  if (c.draggingDrawing) s.draggingDrawing = *c.draggingDrawing;
  if (c.canUndo) s.canUndo = *c.canUndo;
  // The clear flags are applied last, so they win over a value set in the same change.
  if (c.clearPlacing) s.placing.reset();
  if (c.clearSelectedDrawing) {
    s.selectedDrawingId.reset();
    // A drag needs a selected drawing, so clearing the selection ends it even if the same change
    // asked for dragging.
    s.draggingDrawing = false;
  }
  return s;
}

}  // namespace qk
