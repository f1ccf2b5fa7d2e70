// Drawings and indicators of one chart, the second half of ChartBridge.
#include "chart/chart_bridge.h"

#include "core/log.h"

namespace qk {

using json = nlohmann::ordered_json;

namespace {

// Gives a shared null for an absent key, since operator[] on a const object must not be used with
// a key that isn't there. A found value is a reference into obj and lasts only as long as obj
// does.
const json& member(const json& obj, const char* key) {
  static const json missing;
  auto it = obj.find(key);
  return it == obj.end() ? missing : *it;
}

json drawingsJson(const QList<ChartDrawing>& list) {
  // Starting from json::array() makes an empty list go out as [] and not as null.
  json ds = json::array();
  for (const ChartDrawing& d : list) ds.push_back(d.toJson());
  return ds;
}

json pointsJson(const QList<ChartDrawingPoint>& points) {
  json ps = json::array();
  for (const ChartDrawingPoint& p : points) ps.push_back(p.toJson());
  return ps;
}

// A non-empty list of point objects, else none.
std::optional<QList<ChartDrawingPoint>> pointsOf(const json& v) {
  if (!v.is_array() || v.empty()) return std::nullopt;
  QList<ChartDrawingPoint> out;
  try {
    // One point that cannot be read rejects the whole list, so a caller never gets part of a
    // shape.
    for (const json& p : v) out << ChartDrawingPoint::fromJson(p);
  } catch (const ChartFormatError&) {
    return std::nullopt;
  }
  return out;
}

int indexOfDrawing(const QList<ChartDrawing>& list, const QString& id) {
  for (int i = 0; i < list.size(); ++i)
    if (list[i].id == id) return i;
  return -1;
}

int indexOfIndicator(const QList<ChartIndicator>& list, const QString& id) {
  for (int i = 0; i < list.size(); ++i)
    if (list[i].id() == id) return i;
  return -1;
}

}  // namespace

// Keeps the per-symbol store and the observable state in step, and does nothing before a symbol is
// loaded. The selection survives only if the caller asks for it and the selected id is still in
// the new list, so removing the selected drawing clears it even with keepSelection true.
void ChartBridge::_setDrawingList(const QList<ChartDrawing>& list, bool endPlacing,
                                  bool keepSelection) {
  if (!_loaded) return;
  _drawingsBySymbol.insert(_loaded->symbol, list);
  const ChartToolsState& t = _tools.value();
  const bool selectionIn = t.selectedDrawingId && indexOfDrawing(list, *t.selectedDrawingId) >= 0;
  _setTools(t.copyWith({.drawings = list,
                        .clearPlacing = endPlacing,
                        .clearSelectedDrawing = !(keepSelection && selectionIn)}));
}

void ChartBridge::setDrawings(const QList<ChartDrawing>& drawings) {
  if (!_loaded) return;
  _setDrawingList(drawings);
  // Sends the list just stored in the state, so page and state start from the same drawings.
  if (_ready) _post(json{{"t", "drawings"}, {"drawings", drawingsJson(_tools.value().drawings)}});
}

// Changes the style fields of a drawing already held; an unknown id is ignored. The stored points
// stay as they are, since moveDrawing is the way to change them, and the stored text is replaced
// only when d carries one.
void ChartBridge::updateDrawing(const ChartDrawing& d) {
  QList<ChartDrawing> list = _tools.value().drawings;
  const int i = indexOfDrawing(list, d.id);
  if (i < 0) return;
  ChartDrawing merged = list[i];
  if (d.text) merged.text = d.text;
  merged.color = d.color;
  merged.width = d.width;
  merged.locked = d.locked;
  merged.hidden = d.hidden;
  list[i] = merged;
  // Placing goes on during a style change, while hiding a drawing clears the selection.
  _setDrawingList(list, false, !d.hidden);
  if (_ready) _post(json{{"t", "update_drawing"}, {"drawing", d.toJson()}});
}

void ChartBridge::moveDrawing(const QString& id, const QList<ChartDrawingPoint>& points) {
  QList<ChartDrawing> list = _tools.value().drawings;
  const int i = indexOfDrawing(list, id);
  // The number of points is fixed for a drawing: one held with two points ignores a move that
  // gives three, and neither state nor page changes.
  if (i < 0 || points.isEmpty() || points.size() != list[i].points.size()) return;
  list[i].points = points;
  _setDrawingList(list, false, true);
  if (_ready) _post(json{{"t", "move_drawing"}, {"id", id.toStdString()}, {"points", pointsJson(points)}});
}

void ChartBridge::removeDrawing(const QString& id) {
  QList<ChartDrawing> list = _tools.value().drawings;
  const int i = indexOfDrawing(list, id);
  if (i < 0) return;
  list.removeAt(i);
  _setDrawingList(list, false, true);
  if (_ready) _post(json{{"t", "remove_drawing"}, {"id", id.toStdString()}});
}

void ChartBridge::removeDrawings() {
  // The defaults apply here, so clearing the list also ends placing and drops the selection.
  _setDrawingList({});
  if (_ready) _post(json{{"t", "clear_drawings"}});
}

void ChartBridge::setDrawingsHidden(bool hidden) {
  const ChartToolsState& t = _tools.value();
  if (t.drawingsHidden == hidden) return;
  // Hiding clears the selection too, so no hidden drawing stays selected; showing again leaves the
  // selection as it is.
  _setTools(t.copyWith({.drawingsHidden = hidden, .clearSelectedDrawing = hidden}));
  if (_ready) _post(json{{"t", "hide_drawings"}, {"hidden", hidden}});
}

void ChartBridge::startDrawing(const QString& name, const std::optional<QString>& text) {
  // Unlike the drawing list, a started tool is not kept for later: before the page is ready the
  // request is simply dropped.
  if (!_ready) return;
  if (_tools.value().drawingsHidden) _setTools(_tools.value().copyWith({.drawingsHidden = false}));
  json cmd{{"t", "draw"}, {"name", name.toStdString()}};
  // The key is present only when a text was given, so an empty text and no text remain different
  // for the page.
  if (text) cmd["text"] = text->toStdString();
  _post(cmd);
  _setTools(_tools.value().copyWith({.placing = name}));
}

void ChartBridge::copyDrawing(const QString& id) {
  // Leaves the list held here unchanged; a later "drawings" report is what brings in new entries.
  if (!_ready || indexOfDrawing(_tools.value().drawings, id) < 0) return;
  _post(json{{"t", "copy_drawing"}, {"id", id.toStdString()}});
}

void ChartBridge::cancelDrawing() {
  _setTools(_tools.value().copyWith({.clearPlacing = true}));
  if (_ready) _post(json{{"t", "cancel_drawing"}});
}

// Takes the page's reports about drawings. A report must name the loaded symbol, otherwise a late
// one from the chart before a load would overwrite the new symbol's list. Kinds not handled below
// fall through without effect.
void ChartBridge::_onDrawingReport(const std::string& kind, const json& r) {
  const json& symbol = member(r, "symbol");
  if (!_loaded || !symbol.is_string() ||
      QString::fromStdString(symbol.get<std::string>()) != _loaded->symbol)
    return;
  // A copy, because a slot run by one of the emits below may load another symbol and change
  // _loaded.
  const QString sym = _loaded->symbol;
  if (kind == "drawings") {
    const json& list = member(r, "drawings");
    const json& tool = member(r, "tool");
    // A missing or null tool means nothing is being placed; a string names the tool still in use.
    if (!list.is_array() || !(tool.is_null() || tool.is_string())) {
      logLine(QStringLiteral("chart bridge: malformed drawings report"));
      return;
    }
    // The whole list is read before any state changes, so one bad drawing leaves the old list in
    // place.
    QList<ChartDrawing> read;
    try {
      for (const json& d : list) read << ChartDrawing::fromJson(d);
    } catch (const ChartFormatError& e) {
      logLine(QStringLiteral("chart bridge: malformed drawings report (") + QString::fromUtf8(e.what()) +
              QLatin1Char(')'));
      return;
    }
    // The old ids must be collected before the store is overwritten, as they tell which drawings
    // are new. With a and b held and a, b, c reported, only c gives a ChartDrawingAdded.
    QSet<QString> before;
    for (const ChartDrawing& d : _drawingsBySymbol.value(sym)) before.insert(d.id);
    _drawingsBySymbol.insert(sym, read);
    const ChartToolsState& t = _tools.value();
    const bool selectionIn = t.selectedDrawingId && indexOfDrawing(read, *t.selectedDrawingId) >= 0;
    ChartToolsState::Changes c{.drawings = read, .clearPlacing = tool.is_null(),
                               .clearSelectedDrawing = !selectionIn};
    if (tool.is_string()) c.placing = QString::fromStdString(tool.get<std::string>());
    // The state is set before the events go out, so their receivers already see the new list.
    _setTools(t.copyWith(c));
    emit userAction(ChartDrawingsChanged{});
    for (const ChartDrawing& d : read)
      if (!before.contains(d.id)) emit userAction(ChartDrawingAdded{d, sym});
  } else if (kind == "drawing_selected") {
    // Uses find and not member(), because here a null id and an absent one differ: null clears the
    // selection, while absence makes the report malformed.
    auto it = r.find("id");
    if (it == r.end() || !(it->is_null() || (it->is_string() && !it->get<std::string>().empty()))) {
      logLine(QStringLiteral("chart bridge: malformed selection report"));
      return;
    }
    if (it->is_null()) _setTools(_tools.value().copyWith({.clearSelectedDrawing = true}));
    else _setTools(_tools.value().copyWith({.selectedDrawingId = QString::fromStdString(it->get<std::string>())}));
  } else if (kind == "drawing_deleted") {
    ChartDrawing d;
    try {
      d = ChartDrawing::fromJson(member(r, "drawing"));
    } catch (const ChartFormatError& e) {
      logLine(QStringLiteral("chart bridge: malformed deleted-drawing report (") +
              QString::fromUtf8(e.what()) + QLatin1Char(')'));
      return;
    }
    // The index comes from the list still held, so this report has to arrive before the "drawings"
    // report that leaves the drawing out; after that the lookup gives -1 and no event is sent. The
    // list itself is not changed here.
    const int i = indexOfDrawing(_tools.value().drawings, d.id);
    if (i >= 0) emit userAction(ChartDrawingDeleted{d, i, sym});
  } else if (kind == "drawing_locked") {
    const json& id = member(r, "id");
    if (id.is_string() && !id.get<std::string>().empty()) emit userAction(ChartDrawingLocked{});
  } else if (kind == "drawing_moved") {
    const json& id = member(r, "id");
    auto from = pointsOf(member(r, "from"));
    auto to = pointsOf(member(r, "to"));
    if (!id.is_string() || id.get<std::string>().empty() || !from || !to) {
      logLine(QStringLiteral("chart bridge: malformed moved-drawing report"));
      return;
    }
    // Only passes on both sets of points; the stored list is not touched by this kind of report.
    emit userAction(ChartDrawingMoved{QString::fromStdString(id.get<std::string>()), *from, *to, sym});
  } else if (kind == "drawing_drag") {
    const json& d = member(r, "dragging");
    // Repeats of the same value are skipped, so the state is set only when a drag starts or ends.
    if (d.is_boolean() && d.get<bool>() != _tools.value().draggingDrawing)
      _setTools(_tools.value().copyWith({.draggingDrawing = d.get<bool>()}));
  }
}

json ChartBridge::_indicatorCommand(const char* t, const ChartIndicator& indicator) const {
  json cmd{{"t", t}};
  // Held in a local because begin and end must come from the same object.
  const json form = indicator.engineMessage();
  for (auto it = form.begin(); it != form.end(); ++it) cmd[it.key()] = it.value();
  return cmd;
}

json ChartBridge::_visibleCommand(const ChartIndicator& i) const {
  return json{{"t", "indicator_visible"}, {"id", i.id().toStdString()}, {"name", i.name.toStdString()},
              {"overPrice", i.overPrice}, {"visible", !i.hidden}};
}

// Once _cappedNoted is set, later calls return at once, so repeated attempts do not fill the log.
void ChartBridge::_noteCapped(int left) {
  if (_cappedNoted) return;
  _cappedNoted = true;
  logLine(QStringLiteral("chart bridge: at most ") + QString::number(kMaxIndicators) +
          QStringLiteral(" indicators per chart; ") + QString::number(left) +
          QStringLiteral(" left out"));
}

// Tries the bare type first, then type#2, type#3 and so on. With "MA" and "MA#2" in the list the
// result is "MA#3"; if "MA" has been removed it is "MA" again, so ids are reused. The loop ends
// because the list is finite.
QString ChartBridge::_freeId(const QString& type) const {
  const QList<ChartIndicator>& list = _tools.value().indicators;
  if (indexOfIndicator(list, type) < 0) return type;
  for (int n = 2;; ++n) {
    const QString id = type + QLatin1Char('#') + QString::number(n);
    if (indexOfIndicator(list, id) < 0) return id;
  }
}

// Makes the given list the chart's indicators and sends the page only the differences from the
// current one. Of entries sharing an id the first wins. Seven entries with distinct ids keep the
// first five and note 2 as left out.
void ChartBridge::setIndicators(const QList<ChartIndicator>& given) {
  QList<ChartIndicator> kept;
  for (const ChartIndicator& i : given) {
    if (indexOfIndicator(kept, i.id()) >= 0) continue;
    if (kept.size() == kMaxIndicators) {
      _noteCapped(int(given.size()) - kMaxIndicators);
      break;
    }
    kept << i;
  }
  const QList<ChartIndicator> current = _tools.value().indicators;
  // Waiting previews were made for the old list and would land after the commands below. The
  // in-flight entries themselves stay, since the page has yet to report those updates as drawn.
  for (auto& queued : _previewsInFlight) queued.next.reset();
  if (_ready) {
    // Removals go before additions: going from A, B, C, D, E to A, B, C, D, F, the page loses E
    // before it gets F and does not hold six in between.
    for (const ChartIndicator& c : current)
      if (indexOfIndicator(kept, c.id()) < 0) {
        json cmd{{"t", "remove_indicator"}};
        if (c.settings) cmd["id"] = c.id().toStdString();
        cmd["name"] = c.name.toStdString();
        _post(cmd);
      }
    for (const ChartIndicator& k : kept) {
      const int at = indexOfIndicator(current, k.id());
      if (at < 0) {
        _post(_indicatorCommand("indicator", k));
        // Visibility travels in its own command, which follows the one that creates the indicator.
        if (k.hidden) _post(_visibleCommand(k));
        continue;
      }
      // Comparing the resolved forms means an entry that would draw the same is not sent again.
      // Settings and visibility are checked apart, so a changed entry may need one command, both
      // or none.
      if (current[at].resolved() != k.resolved()) _post(_indicatorCommand("indicator_update", k));
      if (current[at].hidden != k.hidden) _post(_visibleCommand(k));
    }
  }
  _setTools(_tools.value().copyWith({.indicators = kept}));
}

void ChartBridge::addIndicator(const QString& type, bool overPrice,
                               const std::optional<IndicatorSettings>& settings) {
  const QList<ChartIndicator>& list = _tools.value().indicators;
  if (list.size() >= kMaxIndicators) {
    _noteCapped(1);
    return;
  }
  ChartIndicator added{type, overPrice, std::nullopt, false};
  // A type with a schema can appear several times, each with settings under its own id. Without a
  // schema there are no settings to hold an id, so the type itself is looked up and a second one
  // is refused.
  const IndicatorSchema* schema = indicatorSchemaFor(type);
  if (!schema) {
    if (indexOfIndicator(list, type) >= 0) return;
  } else {
    // Given settings get a free id too, so a second MA never shares the first's.
    const IndicatorSettings base = settings ? *settings : IndicatorSettings::standard(*schema, type);
    added.settings = base.withId(_freeId(type));
  }
  // The list in the state is const, so the new entry goes onto a copy that then replaces it.
  QList<ChartIndicator> next = list;
  next << added;
  _setTools(_tools.value().copyWith({.indicators = next}));
  if (_ready) _post(_indicatorCommand("indicator", added));
}

void ChartBridge::removeIndicatorInstance(const QString& id) {
  QList<ChartIndicator> list = _tools.value().indicators;
  const int at = indexOfIndicator(list, id);
  if (at < 0) return;
  // Copied now, because the index no longer points at this entry after the erase and the command
  // still needs the name.
  const QString name = list[at].name;
  // Otherwise the waiting preview would be sent once the running one is drawn, after the indicator
  // is gone.
  _dropQueuedPreview(id);
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const ChartIndicator& i) { return i.id() == id; }),
             list.end());
  _setTools(_tools.value().copyWith({.indicators = list}));
  if (_ready)
    _post(json{{"t", "remove_indicator"}, {"id", id.toStdString()}, {"name", name.toStdString()}});
}

void ChartBridge::removeIndicators() {
  for (auto& queued : _previewsInFlight) queued.next.reset();
  _setTools(_tools.value().copyWith({.indicators = QList<ChartIndicator>{}}));
  if (_ready) _post(json{{"t", "clear_indicators"}});
}

void ChartBridge::setIndicatorHidden(const QString& id, bool hidden) {
  QList<ChartIndicator> list = _tools.value().indicators;
  const int at = indexOfIndicator(list, id);
  // An unchanged flag returns early, which saves both a state change and a command.
  if (at < 0 || list[at].hidden == hidden) return;
  list[at] = list[at].withHidden(hidden);
  _setTools(_tools.value().copyWith({.indicators = list}));
  if (_ready) _post(_visibleCommand(list[at]));
}

// Shows settings on the page without storing them. The state keeps the committed ones, which is
// what lets cancelIndicatorPreview put them back.
void ChartBridge::previewIndicator(const IndicatorSettings& settings) {
  if (!_ready || indexOfIndicator(_tools.value().indicators, settings.id) < 0) return;
  json cmd{{"t", "indicator_update"}};
  const json form = settings.toEngine();
  for (auto it = form.begin(); it != form.end(); ++it) cmd[it.key()] = it.value();
  _sendPreview(settings.id, cmd);
}

void ChartBridge::_sendPreview(const QString& id, const json& command) {
  auto busy = _previewsInFlight.find(id);
  if (busy != _previewsInFlight.end()) {
    busy->next = command;  // the newest wins; it goes when the page has drawn the one it has
    return;
  }
  // The entry must exist before posting, so that a failure callback finds it and calls made
  // meanwhile queue up behind it.
  _previewsInFlight.insert(id, PreviewInFlight{});
  const int64_t generation = _pageGeneration;
  _postThen(command, [this, life = _life.token(), id, generation](bool ok) {
    // A command the page could not run is never drawn.
    if (!ok && life && _pageGeneration == generation) _previewDone(id);
  });
  // Looked up afresh, because the callback may already have removed the entry. The number is read
  // after posting so that it counts this update: after three earlier ones it is 4, and the preview
  // is done when four have been drawn.
  auto sent = _previewsInFlight.find(id);
  if (sent != _previewsInFlight.end()) sent->number = _updatesSent.value(id);
}

void ChartBridge::_onPreviewDrawn(const QString& id) {
  const int64_t drawn = ++_updatesDrawn[id];
  auto it = _previewsInFlight.find(id);
  // Updates sent before the preview are counted too. With number 4, a drawn count of 3 still
  // belongs to an earlier update and the preview keeps waiting. A number of 0 means none has been
  // assigned yet.
  if (it != _previewsInFlight.end() && it->number > 0 && drawn >= it->number) _previewDone(id);
}

void ChartBridge::_previewDone(const QString& id) {
  auto it = _previewsInFlight.find(id);
  if (it == _previewsInFlight.end()) return;
  // The waiting command is copied out before the erase destroys it, and the erase comes before the
  // send, as _sendPreview would otherwise find the id busy and only queue it again. If the page is
  // not ready the waiting command is dropped.
  const std::optional<json> next = it->next;
  _previewsInFlight.erase(it);
  if (next && _ready) _sendPreview(id, *next);
}

// A commit, a cancel or a removal goes after the preview the page has, and a
// waiting one is dropped so nothing stale lands after it.
void ChartBridge::_dropQueuedPreview(const QString& id) {
  auto it = _previewsInFlight.find(id);
  // Only the waiting command goes. The entry must remain until the page has drawn what it holds,
  // or the next preview would be sent too early.
  if (it != _previewsInFlight.end()) it->next.reset();
}

// Stores the settings and sends them as a normal update, which replaces whatever a preview has
// drawn. An id no longer in the list is ignored.
void ChartBridge::commitIndicator(const IndicatorSettings& settings) {
  QList<ChartIndicator> list = _tools.value().indicators;
  const int at = indexOfIndicator(list, settings.id);
  if (at < 0) return;
  list[at] = list[at].withSettings(settings);
  _dropQueuedPreview(settings.id);
  _setTools(_tools.value().copyWith({.indicators = list}));
  if (_ready) _post(_indicatorCommand("indicator_update", list[at]));
}

void ChartBridge::cancelIndicatorPreview(const QString& id) {
  _dropQueuedPreview(id);
  if (!_ready) return;
  // Sends the stored settings again to undo the preview; with no such id in the list nothing is
  // sent.
  for (const ChartIndicator& i : _tools.value().indicators)
    if (i.id() == id) _post(_indicatorCommand("indicator_update", i));
}

}  // namespace qk
