/*
 * Drives a chart in a web page: calls become JSON commands wrapped in scripts, and the page's JSON
 * reports become signals. View settings are recorded and posted only once the page has reported
 * ready, when _resendAll replays them. Commands go through _send, _dispatch and _evaluate to the
 * view, and _outgoing keeps them in order while a large bars script is written on pool threads.
 * Live bar rows are gathered and sent with a 100 ms pause between batches. load has to come before
 * any bars, because _accepts drops those of another symbol or timeframe.
 */
#include "chart/chart_bridge.h"

#include "chart/in_app_chart_web_view.h"
#include "core/log.h"

#include <QRegularExpression>

#include <QCoreApplication>
#include <QMetaMethod>
#include <QThreadPool>

#include <atomic>

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

namespace qk {

using json = nlohmann::ordered_json;

namespace {

constexpr int64_t kMaxExact = 9007199254740991LL;  // 2^53 - 1

// Beyond this range a double can no longer hold every integer: 9007199254740993 would arrive as
// 9007199254740992. Throwing keeps a rounded price or time from reaching the page.
void checkExact(int64_t v) {
  if (v > kMaxExact || v < -kMaxExact)
    throw ChartArgumentError("value", "outside the exact Float64 range");
}

std::string std8(const QString& s) { return s.toStdString(); }
QString q(const json& v) { return QString::fromStdString(v.get<std::string>()); }

// An absent member reads as null, so callers can test the type at once without a lookup first. The
// result refers into obj, which therefore has to outlive it.
const json& member(const json& obj, const char* key) {
  static const json missing;  // null
  auto it = obj.find(key);
  return it == obj.end() ? missing : *it;
}
// Tells an absent member from one that is present but null, which member cannot do.
bool has(const json& obj, const char* key) { return obj.find(key) != obj.end(); }
// Integers only: a number written with a fraction (even 3.0) does not count.
bool isInt(const json& v) { return v.is_number_integer(); }
// Call it only after isInt. The parser stores large positive integers as unsigned, and one above
// INT64_MAX is clamped to it instead of wrapping to a negative number.
int64_t asInt(const json& v) {
  if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) return INT64_MAX;
  return v.get<int64_t>();
}

json rgbaColours(const std::vector<std::pair<QkColorRole, QRgb>>& map) {
  json colours = json::object();
  for (const auto& [role, rgb] : map) colours[std8(qkColorRoleName(role))] = std8(cssColor(rgb));
  return colours;
}

// Every 12 bits of input are two base64 characters: the pair's UTF-16 code
// units as one 32-bit word in memory order, so a word store writes both.
const std::array<uint32_t, 4096>& base64Pairs() {
  static const std::array<uint32_t, 4096> pairs = [] {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<uint32_t, 4096> t{};
    // The upper 6 bits of the index pick the first character and the lower 6 the second: index 1
    // gives AB and index 4095 gives two slashes.
    for (uint32_t i = 0; i < 4096; ++i) {
      const uint32_t first = uint8_t(digits[i >> 6]), second = uint8_t(digits[i & 63]);
      t[i] = std::endian::native == std::endian::little ? first | second << 16 : first << 16 | second;
    }
    return t;
  }();
  return pairs;
}

// `values` (a multiple of 3 of them) as little-endian doubles in base64,
// written to `out`: every three doubles (24 bytes) make 32 characters, so
// there is no padding.
void writeBase64Doubles(const int64_t* values, size_t count, char16_t* out) {
  const std::array<uint32_t, 4096>& pairs = base64Pairs();
  for (size_t at = 0; at < count; at += 3) {
    uint8_t bytes[24];
    for (int k = 0; k < 3; ++k) {
      const double d = double(values[at + k]);
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
      std::memcpy(bytes + 8 * k, &bits, 8);
    }
    for (int k = 0; k < 24; k += 3, out += 4) {
      // Three bytes make 24 bits, looked up as two halves of 12. The bytes F0 3F 00 give v =
      // 0xF03F00; its halves 0xF03 and 0xF00 yield 8D and 8A.
      const uint32_t v = uint32_t(bytes[k]) << 16 | uint32_t(bytes[k + 1]) << 8 | bytes[k + 2];
      std::memcpy(out, &pairs[v >> 12], 4);
      std::memcpy(out + 2, &pairs[v & 4095], 4);
    }
  }
}

char16_t* writeLatin1(char16_t* out, std::string_view text) {
  // The cast through uint8_t stops a signed char of 0x80 or more from turning into a code unit
  // such as 0xFF80.
  for (char c : text) *out++ = char16_t(uint8_t(c));
  return out;
}

// True when every value lies within the exact double range; one pass
// without branches over the page.
bool allExact(const std::vector<int64_t>& values) {
  uint64_t outside = 0;
  // Adding kMaxExact moves the allowed range to 0 up to 2 * kMaxExact. A value below it wraps
  // round to a huge unsigned number, so a single comparison catches both ends.
  for (const int64_t v : values) outside |= uint64_t(uint64_t(v) + uint64_t(kMaxExact) > 2 * uint64_t(kMaxExact));
  return outside == 0;
}

// Pages of more bars than this are written on a worker; smaller ones take
// less time to write than the hand-over.
constexpr int kInlineBarsMax = 2000;

}  // namespace

// One bars command: its columns, copied so the caller's page may go, and
// the script written from them (on a worker for a large page).
struct ChartBridge::BarsBuild {
  std::vector<int64_t> values;  // 6 × count, column by column
  int count = 0;
  std::string head;             // the command's JSON text before the data
  // Set on the bridge's thread when the queue gives the command up and read on the worker, hence
  // atomic.
  std::atomic<bool> dropped{false};
  QString script;
  qsizetype jsonFrom = 0, jsonLength = 0;

  // The whole script in one buffer of its final size, the base64 of the
  // columns straight in (base64 needs no JSON escaping). A large page is
  // written in pieces that idle pool threads help with; `self` owns this.
  void write(const std::shared_ptr<BarsBuild>& self = nullptr) {
    const std::string_view tail("\"}");
    const std::string_view prefix(InAppChartWebView::kScriptPrefix), call("qkChart.receive("),
        suffix(InAppChartWebView::kScriptSuffix);
    // Six columns of 8 bytes are 48 bytes a bar, which is 64 base64 characters; two bars take 128.
    const qsizetype data = qsizetype(count) * 64;
    jsonFrom = qsizetype(prefix.size() + call.size());
    jsonLength = qsizetype(head.size()) + data + qsizetype(tail.size());
    // Left uninitialised because the writes below cover every character; the extra 1 is the
    // closing parenthesis. A change to what is written has to change this sum as well.
    script = QString(jsonFrom + jsonLength + 1 + qsizetype(suffix.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(script.data());
    out = writeLatin1(out, prefix);
    out = writeLatin1(out, call);
    out = writeLatin1(out, head);
    dataOut = out;
    out = writeLatin1(out + data, tail);
    out = writeLatin1(out, ")");
    writeLatin1(out, suffix);
    // Rounded up, so 40,000 bars or 240,000 values make 3 pieces. tryStart never queues: with no
    // idle thread the loop ends and this thread writes the rest itself. Without self no helper is
    // started.
    pieces = (values.size() + kPieceValues - 1) / kPieceValues;
    for (size_t helper = 1; self && helper < std::min(pieces, kMostWriters); ++helper)
      if (!QThreadPool::globalInstance()->tryStart([self] { self->writePieces(); })) break;
    writePieces();
    // Helpers may still be writing their last piece when this thread runs out of work, so the
    // script is complete only after this loop.
    for (size_t done; (done = piecesDone.load()) < pieces;) piecesDone.wait(done);
    // The swap gives the memory back, which clear would not. A helper that starts late finds no
    // piece left and does not touch values.
    std::vector<int64_t>().swap(values);
  }

 private:
  static constexpr size_t kPieceValues = 3 * 32'000;  // 16,000 bars, a multiple of 3 values
  static constexpr size_t kMostWriters = 4;
  char16_t* dataOut = nullptr;
  size_t pieces = 0;
  std::atomic<size_t> nextPiece{0}, piecesDone{0};

  void writePieces() {
    // fetch_add hands each piece number to one thread, so no two threads write the same part of
    // the buffer and no lock is needed.
    for (size_t piece; (piece = nextPiece.fetch_add(1)) < pieces;) {
      const size_t from = piece * kPieceValues, to = std::min(values.size(), from + kPieceValues);
      // A piece begins at a multiple of 3 values, so its place in the text is exact: piece 1
      // starts at value 96,000 and at character 1,024,000.
      writeBase64Doubles(values.data() + from, to - from, dataOut + from / 3 * 32);
      if (piecesDone.fetch_add(1) + 1 == pieces) piecesDone.notify_all();
    }
  }
};

ChartBridge::ChartBridge(InAppChartWebView* view, ChartEngine engine, Clock& clock, QObject* parent)
    : QObject(parent), _view(view), _engine(engine), _clock(clock) {
  // Single shot, because _onCooldownEnd decides each time whether another pause is needed.
  _cooldown = _clock.createTimer(this);
  _cooldown->setSingleShot(true);
  connect(_cooldown.get(), &Timer::timeout, this,
          [this] { _guarded("cooldown", [this] { _onCooldownEnd(); }); });
  if (view) {
    _subs << connect(view, &InAppChartWebView::pageLoaded, this,
                     [this] { _guarded("page load", [this] { _onPageLoaded(); }); });
    _subs << connect(view, &InAppChartWebView::reportReceived, this,
                     [this](const QString& text) { _onMessage(text); });
  }
}

ChartBridge::~ChartBridge() { dispose(); }

// May run more than once, as the destructor calls it too. Marking the builds as dropped lets a
// worker that has not begun skip its writing; callbacks still waiting in the queue are discarded
// without a call.
void ChartBridge::dispose() {
  if (_disposed) return;
  _disposed = true;
  for (const auto& c : _subs) disconnect(c);
  _subs.clear();
  if (_cooldown) _cooldown->stop();
  _cooling = false;
  for (Outgoing& entry : _outgoing)
    if (entry.build) entry.build->dropped = true;
  _outgoing.clear();
}

// No exception leaves a view callback, a report handler or a timer.
void ChartBridge::_guarded(const char* what, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("chart bridge: ") + QLatin1String(what) + QStringLiteral(" failed (") +
            QString::fromUtf8(e.what()) + QLatin1Char(')'));
  } catch (...) {
    logLine(QStringLiteral("chart bridge: ") + QLatin1String(what) +
            QStringLiteral(" failed (unknown error)"));
  }
}

void ChartBridge::_post(const json& command) { _postThen(command, {}); }

void ChartBridge::_postThen(const json& command, Settled settled) {
  if (_disposed) return;
  const json& type = member(command, "t");
  // Counted per indicator when the command is made, under its id or, when that is not a string,
  // under its name. _onPageLoaded clears the counts.
  if (type == "indicator_update") {
    const json& id = member(command, "id").is_string() ? member(command, "id") : member(command, "name");
    if (id.is_string()) ++_updatesSent[q(id)];
  }
  // Commands are made by the JSON encoder alone. U+2028 and U+2029 are
  // escaped too, since older script parsers end a string literal at them.
  std::string encoded = command.dump(-1, ' ', false, json::error_handler_t::replace);
  // In UTF-8 the two characters are E2 80 A8 and E2 80 A9, so the search looks for the shared
  // first two bytes and then checks the third.
  for (size_t at = encoded.find("\xE2\x80"); at != std::string::npos; at = encoded.find("\xE2\x80", at + 1)) {
    if (at + 2 < encoded.size() && (encoded[at + 2] == '\xA8' || encoded[at + 2] == '\xA9'))
      encoded.replace(at, 3, encoded[at + 2] == '\xA8' ? "\\u2028" : "\\u2029");
  }
  const QString text = QString::fromStdString(encoded);
  Outgoing entry;
  entry.jsonFrom = qsizetype(std::strlen(InAppChartWebView::kScriptPrefix)) + 16;  // "qkChart.receive("
  entry.jsonLength = text.size();
  entry.script = QLatin1String(InAppChartWebView::kScriptPrefix) + QStringLiteral("qkChart.receive(") + text +
                 QLatin1Char(')') + QLatin1String(InAppChartWebView::kScriptSuffix);
  entry.settled = std::move(settled);
  // Marks live rows as belonging to the current series, so that a later load or full set can drop
  // them from the queue.
  entry.series = type == "update";
  // A new series makes the old one's bars and rows still waiting moot.
  if (type == "load") _dropOutgoing(true);
  _send(std::move(entry));
}

void ChartBridge::_send(Outgoing entry) {
  // Sent at once only when nothing is waiting. Otherwise the command would overtake a bars command
  // whose script is still being written, and the page would get them out of order.
  if (_outgoing.empty() && !entry.build) {
    _dispatch(entry);
    return;
  }
  _outgoing.push_back(std::move(entry));
}

void ChartBridge::_dispatch(Outgoing& entry) {
  // Listeners (diagnostics, tests) get their own copy of the command text.
  static const QMetaMethod sent = QMetaMethod::fromSignal(&ChartBridge::commandSent);
  // The text is cut out of the script only when someone is connected, which spares the copy of a
  // large bars command.
  if (isSignalConnected(sent)) emit commandSent(entry.script.mid(entry.jsonFrom, entry.jsonLength));
  _evaluate(entry.script, std::move(entry.settled));
  // The view has taken its own copy; a large script is let go off this thread.
  if (entry.script.size() > (1 << 20))
    QThreadPool::globalInstance()->start([script = std::move(entry.script)]() mutable { script = QString(); });
}

void ChartBridge::_flushOutgoing() {
  while (!_outgoing.empty() && !_outgoing.front().build && !_disposed) {
    // Taken off the queue before it is dispatched, because a listener of commandSent may post
    // again or dispose the bridge and so change _outgoing.
    Outgoing entry = std::move(_outgoing.front());
    _outgoing.pop_front();
    _dispatch(entry);
  }
}

void ChartBridge::_onBarsBuilt(const std::shared_ptr<BarsBuild>& build) {
  // The flag is read again here, since the command may have been dropped after the worker began to
  // write.
  if (build->dropped) return;
  for (Outgoing& entry : _outgoing) {
    if (entry.build != build) continue;
    entry.script = std::move(build->script);
    entry.jsonFrom = build->jsonFrom;
    entry.jsonLength = build->jsonLength;
    // Without a build the entry counts as ready, and the flush sends it together with those behind
    // it, up to the next one still being written.
    entry.build.reset();
    break;
  }
  _flushOutgoing();
}

void ChartBridge::_dropOutgoing(bool seriesOnly) {
  // The callbacks are collected first and run after the loop, because one that posts a command
  // would change _outgoing while it is being walked.
  std::vector<Settled> unsent;
  for (auto it = _outgoing.begin(); it != _outgoing.end();) {
    if (seriesOnly && !it->series) {
      ++it;
      continue;
    }
    if (it->build) it->build->dropped = true;
    if (it->settled) unsent.push_back(std::move(it->settled));
    it = _outgoing.erase(it);
  }
  for (const Settled& settled : unsent) settled(false);
  // The entry removed may have been the one that held up the rest.
  _flushOutgoing();
}

void ChartBridge::_evaluate(const QString& script, Settled settled) {
  auto fail = [](const QString& error) {
    logLine(QStringLiteral("chart bridge: send failed (") + error + QLatin1Char(')'));
  };
  if (!_view) {
    fail(QStringLiteral("chart web view not created yet"));
    if (settled) settled(false);
    return;
  }
  _view->evaluateWrapped(script, [life = _life.token(), fail, settled = std::move(settled)](const std::optional<QString>& error) {
    // The answer can come after the bridge is gone. The token is tested before anything else, and
    // in that case settled is not called.
    if (!life) return;
    if (error) fail(*error);
    if (settled) settled(!error);
  });
}

void ChartBridge::_onPageLoaded() {
  // From here until the page reports ready, setters only record their values.
  _ready = false;
  const ChartToolsState& t = _tools.value();
  if (t.placing || t.selectedDrawingId || t.draggingDrawing)
    _setTools(t.copyWith({.clearPlacing = true, .clearSelectedDrawing = true}));
  // What follows describes the page that went away: the oldest bar it was sent, rows waiting for
  // it and its indicator counts. Kept, it would be applied to a page that has none of this.
  _oldestSent.reset();
  _pendingRows.clear();
  _previewsInFlight.clear();
  _updatesSent.clear();
  _updatesDrawn.clear();
  ++_pageGeneration;
  // Commands still waiting were for the page that went.
  _dropOutgoing(false);
  _post(json{{"t", "boot"}, {"engine", std8(chartEngineName(_engine))}});
}

void ChartBridge::_onMessage(const QString& text) {
  _guarded("report", [&] {
    json report;
    try {
      report = json::parse(text.toStdString());
      if (!report.is_object()) throw std::runtime_error("not a JSON object");
    } catch (const std::exception& e) {
      logLine(QStringLiteral("chart bridge: unreadable message from the page (") +
              QString::fromUtf8(e.what()) + QLatin1Char(')'));
      return;
    }
    _handleReport(report, text);
  });
}

void ChartBridge::_handleReport(const json& r, const QString& text) {
  const json& t = member(r, "t");
  const std::string type = t.is_string() ? t.get<std::string>() : std::string();
  if (type == "ready") {
    // Has to be set before the replay, because setTradeLines returns early while it is false. The
    // status signal comes last, so a listener that answers with bars finds the load command
    // already posted.
    _ready = true;
    _resendAll();
    const json& a = member(r, "adapter");
    emit status(ChartReady{a.is_boolean() && a.get<bool>()});
  } else if (type == "ack") {
    if (isInt(member(r, "seq")) && isInt(member(r, "n")) && member(r, "decodeMs").is_number())
      emit status(ChartPageAck{});
  } else if (type == "drawn") {
    if (member(r, "indicator").is_string()) _onPreviewDrawn(q(member(r, "indicator")));
    if (isInt(member(r, "seq")) && isInt(member(r, "n"))) emit status(ChartPageDrawn{});
  } else if (type == "error") {
    const json& code = member(r, "code");
    const json& detail = member(r, "detail");
    // A code that is not a string is logged in its JSON form, while the signal below carries
    // unknown in its place.
    const QString codeText = code.is_string() ? q(code) : QString::fromStdString(code.dump());
    logLine(QStringLiteral("chart page error: ") + codeText + QLatin1Char(' ') +
            (detail.is_string() ? q(detail) : (has(r, "detail") ? QString::fromStdString(detail.dump()) : QString())));
    ChartFailed f{code.is_string() ? q(code) : QStringLiteral("unknown"), std::nullopt};
    if (detail.is_string()) f.detail = q(detail);
    emit status(f);
  } else if (type == "action") {
    const json& kind = member(r, "action");
    static const QStringList drawingKinds = {"drawings",        "drawing_selected", "drawing_deleted",
                                             "drawing_locked",  "drawing_moved",    "drawing_drag"};
    // Drawing reports go to their own handler; other kinds become a userAction or, when malformed,
    // a log line.
    if (kind.is_string() && drawingKinds.contains(q(kind))) {
      _onDrawingReport(kind.get<std::string>(), r);
      return;
    }
    if (auto a = _parseAction(r)) emit userAction(*a);
    else logLine(QStringLiteral("chart bridge: unknown or malformed action ") + text);
  } else {
    logLine(QStringLiteral("chart bridge: unknown message type ") +
            (t.is_string() ? q(t) : QString::fromStdString(t.dump())));
  }
}

// Brings a fresh page to the recorded state. Bars are not kept in the bridge, so they are not part
// of the replay.
void ChartBridge::_resendAll() {
  if (_themeCommand) _post(*_themeCommand);
  if (_labelsCommand) _post(*_labelsCommand);
  if (_loaded)
    _post(json{{"t", "load"}, {"symbol", std8(_loaded->symbol)},
               {"timeframe", std8(timeframeName(_loaded->timeframe))}, {"digits", _loaded->digits}});
  if (!_tradeLines.isEmpty()) setTradeLines(_tradeLines);
  // Built here and not through setCovers, which would find the list unchanged and send nothing.
  if (!_covers.isEmpty()) {
    json rects = json::array();
    for (const QRectF& r : _covers)
      rects.push_back({{"left", r.left()}, {"top", r.top()}, {"right", r.right()}, {"bottom", r.bottom()}});
    _post(json{{"t", "covers"}, {"rects", rects}});
  }
  // Skipped when both settings still have their initial values, candles and no magnet.
  if (_style != ChartStyle::candles || _magnet)
    _post(json{{"t", "view"}, {"style", std8(chartStyleName(_style))}, {"magnet", _magnet}});
  if (_infoBar) _post(json{{"t", "info_bar"}, {"on", true}});
  if (_leftInset != 0) _post(json{{"t", "left_inset"}, {"px", _leftInset}});
  if (_loaded) {
    const QList<ChartDrawing> list = _drawingsBySymbol.value(_loaded->symbol);
    if (!list.isEmpty()) {
      json ds = json::array();
      for (const ChartDrawing& d : list) ds.push_back(d.toJson());
      _post(json{{"t", "drawings"}, {"drawings", ds}});
    }
  }
  if (_tools.value().drawingsHidden) _post(json{{"t", "hide_drawings"}, {"hidden", true}});
  // The indicator command is followed by a second one when the indicator is hidden, so the order
  // matters.
  for (const ChartIndicator& i : _tools.value().indicators) {
    _post(_indicatorCommand("indicator", i));
    if (i.hidden) _post(_visibleCommand(i));
  }
}

// Returns none for an unknown kind or for a required member that is absent or of the wrong type,
// and _handleReport then logs the whole report.
std::optional<ChartUserAction> ChartBridge::_parseAction(const json& r) const {
  const json& kind = member(r, "action");
  if (!kind.is_string()) return std::nullopt;
  const std::string k = kind.get<std::string>();
  if (k == "need_older") {
    if (!isInt(member(r, "toUs"))) return std::nullopt;
    return ChartNeedOlderBars{asInt(member(r, "toUs"))};
  }
  if (k == "line_drag") {
    const json &id = member(r, "id"), &price = member(r, "price"), &rel = member(r, "released");
    if (!id.is_string() || !isInt(price) || !rel.is_boolean()) return std::nullopt;
    // Optional: an absent lower counts as false, unlike id, price and released, which are
    // required.
    const json& lower = member(r, "lower");
    return ChartLineDrag{q(id), asInt(price), rel.get<bool>(), lower.is_boolean() && lower.get<bool>()};
  }
  if (k == "line_close") {
    const json& id = member(r, "id");
    if (!id.is_string()) return std::nullopt;
    // A close report is accepted without a position; x and y are filled in separately when they
    // are numbers.
    ChartLineClose c{q(id), std::nullopt, std::nullopt};
    if (member(r, "x").is_number()) c.x = member(r, "x").get<double>();
    if (member(r, "y").is_number()) c.y = member(r, "y").get<double>();
    return c;
  }
  if (k == "context_menu") {
    if (!member(r, "x").is_number() || !member(r, "y").is_number()) return std::nullopt;
    return ChartContextMenu{member(r, "x").get<double>(), member(r, "y").get<double>()};
  }
  if (k == "at_latest") {
    if (!member(r, "value").is_boolean()) return std::nullopt;
    return ChartAtLatest{member(r, "value").get<bool>()};
  }
  if (k == "readout") {
    if (auto ro = _parseReadout(r)) return *ro;
    return std::nullopt;
  }
  if (k == "pointer_down") return ChartPointerDown{};
  if (k == "empty_tap") return ChartEmptyTap{};
  if (k == "history_key") {
    const json& key = member(r, "key");
    if (!key.is_string() || (key != "z" && key != "y")) return std::nullopt;
    // All three modifiers have to be present as booleans, so a missing one refuses the key instead
    // of counting as not pressed.
    for (const char* m : {"ctrl", "meta", "shift"})
      if (!member(r, m).is_boolean()) return std::nullopt;
    return ChartHistoryKey{q(key), member(r, "ctrl").get<bool>(), member(r, "meta").get<bool>(),
                           member(r, "shift").get<bool>()};
  }
  if (k == "key") {
    const json& key = member(r, "key");
    static const QRegularExpression letter(QStringLiteral("^[A-Za-z]$"));
    if (!key.is_string() || !letter.match(q(key)).hasMatch()) return std::nullopt;
    return ChartKeyTyped{q(key)};
  }
  return std::nullopt;
}

// One malformed part refuses the whole readout, so a listener does not get half of it. A bar or a
// colour that is null or absent is accepted as having none.
std::optional<ChartReadout> ChartBridge::_parseReadout(const json& r) const {
  const json& chips = member(r, "chips");
  if (!chips.is_object()) return std::nullopt;
  ChartReadout out;
  const json& bar = member(r, "bar");
  if (!bar.is_null()) {
    if (!bar.is_object()) return std::nullopt;
    for (const char* m : {"o", "h", "l", "c"})
      if (!member(bar, m).is_string()) return std::nullopt;
    // The loop above has shown that all four members exist, which matters because operator[] on a
    // const JSON object must not be given a missing key.
    out.bar = ChartBarReadout{q(bar["o"]), q(bar["h"]), q(bar["l"]), q(bar["c"])};
  }
  // The JSON type keeps members in the order they were written, so the chips come out in the
  // page's own order.
  for (auto it = chips.begin(); it != chips.end(); ++it) {
    const json& chip = it.value();
    if (!chip.is_object() || !member(chip, "label").is_string()) return std::nullopt;
    const json& colour = member(chip, "color");
    if (!colour.is_null() && !colour.is_string()) return std::nullopt;
    const json& values = member(chip, "values");
    if (!values.is_array()) return std::nullopt;
    ChartChipReadout c{q(chip["label"]), std::nullopt, {}};
    if (colour.is_string()) c.color = q(colour);
    for (const json& pair : values) {
      if (!pair.is_array() || pair.size() != 2 || !pair[1].is_string() ||
          !(pair[0].is_null() || pair[0].is_string()))
        return std::nullopt;
      c.values << ChartChipValue{pair[0].is_string() ? std::optional<QString>(q(pair[0])) : std::nullopt,
                                 q(pair[1])};
    }
    out.chips << std::pair{QString::fromStdString(it.key()), c};
  }
  out.crosshair = member(r, "crosshair").is_boolean() && member(r, "crosshair").get<bool>();
  return out;
}

void ChartBridge::load(const QString& symbol, v0::Timeframe timeframe, int digits) {
  // Remembered before _loaded is replaced, as the comparison below needs the earlier symbol.
  const std::optional<QString> before =
      _loaded ? std::optional<QString>(_loaded->symbol) : std::nullopt;
  const QString tfName = timeframeName(timeframe);  // refuses a non-chart timeframe first
  _loaded = LoadedChart{symbol, timeframe, digits};
  _oldestSent.reset();
  _pendingRows.clear();
  if (_ready)
    _post(json{{"t", "load"}, {"symbol", std8(symbol)}, {"timeframe", std8(tfName)}, {"digits", digits}});
  // A change of timeframe alone stops here: the drawings belong to the symbol and stay, and so
  // does a placement under way.
  if (before && *before == symbol) return;
  const QList<ChartDrawing> list = _drawingsBySymbol.value(symbol);
  _setTools(_tools.value().copyWith(
      {.drawings = list, .clearPlacing = true, .clearSelectedDrawing = true}));
  if (_ready && before) {
    json ds = json::array();
    for (const ChartDrawing& d : list) ds.push_back(d.toJson());
    _post(json{{"t", "drawings"}, {"drawings", ds}});
  }
}

// Bars that arrive late for an earlier symbol or timeframe, or before the page is ready, are
// dropped without an error.
bool ChartBridge::_accepts(const std::string& symbol, v0::Timeframe timeframe) const {
  return _ready && _loaded && _loaded->symbol == QString::fromStdString(symbol) &&
         _loaded->timeframe == timeframe;
}

static void checkColumns(const v0::Bars& b) {
  const int n = b.open_us_size();
  if (b.open_size() != n || b.high_size() != n || b.low_size() != n || b.close_size() != n ||
      b.tick_volume_size() != n)
    throw ChartArgumentError("bars", "Bars " + b.symbol() + ": columns have different lengths");
}

void ChartBridge::setBars(const v0::Bars& bars) {
  if (!_accepts(bars.symbol(), bars.timeframe())) return;
  // _postBars copies the same number of values from every column, so a shorter one would be read
  // past its end.
  checkColumns(bars);
  const int n = bars.open_us_size();
  _postBars("set", bars, n);
  // Updated only after _postBars has returned, so a page refused for its values leaves the earlier
  // mark in place.
  _oldestSent = n > 0 ? std::optional<int64_t>(bars.open_us(0)) : std::nullopt;
}

void ChartBridge::prependBars(const v0::Bars& bars) {
  if (!_accepts(bars.symbol(), bars.timeframe())) return;
  checkColumns(bars);
  const int n = bars.open_us_size();
  int count = n;
  if (_oldestSent) {
    // Bars are taken to be in ascending time. With the oldest sent at 500 and a page of 300, 400,
    // 500 and 600, the count is 2; only 300 and 400 go out, and the mark moves to 300.
    count = 0;
    while (count < n && bars.open_us(count) < *_oldestSent) ++count;
  }
  if (count == 0) return;
  _postBars("prepend", bars, count);
  _oldestSent = bars.open_us(0);
}

// The bars command is the one large command. Its columns are copied and
// checked here; a large page's script is written on a worker while the
// window goes on, and goes to the page whole, in its turn.
void ChartBridge::_postBars(const char* mode, const v0::Bars& bars, int count) {
  auto build = std::make_shared<BarsBuild>();
  build->count = count;
  build->values.resize(size_t(count) * 6);
  int64_t* to = build->values.data();
  // The order of the columns is part of the format: open time, open, high, low, close, volume,
  // each stored whole before the next.
  for (const auto* column : {&bars.open_us(), &bars.open(), &bars.high(), &bars.low(), &bars.close(),
                             &bars.tick_volume()}) {
    if (count > 0) std::memcpy(to, column->data(), size_t(count) * sizeof(int64_t));
    to += count;
  }
  if (!allExact(build->values))  // before anything is sent
    throw ChartArgumentError("value", "outside the exact Float64 range");
  ++_barsSequence;
  if (_disposed) return;
  // The encoder's text with an empty "data", the last member, cut before its quotes.
  const std::string empty =
      json{{"t", "bars"}, {"mode", mode}, {"seq", _barsSequence}, {"n", count}, {"data", ""}}.dump();
  // Dropping the last two characters, a quote and a brace, leaves the head ending in the opening
  // quote of data. The tail in write adds them back after the base64.
  build->head = empty.substr(0, empty.size() - 2);
  // A full set makes every earlier bar and row still waiting moot.
  if (std::strcmp(mode, "set") == 0) _dropOutgoing(true);
  Outgoing entry;
  entry.series = true;
  if (count <= kInlineBarsMax) {
    build->write();
    entry.script = std::move(build->script);
    entry.jsonFrom = build->jsonFrom;
    entry.jsonLength = build->jsonLength;
    _send(std::move(entry));
    return;
  }
  entry.build = build;
  // Queued before the worker starts, so that _onBarsBuilt finds the entry; commands posted in the
  // meantime line up behind it.
  _send(std::move(entry));
  // The worker only carries the guard; it is read on this thread, where a
  // bridge gone meanwhile takes no call.
  QThreadPool::globalInstance()->start([this, life = _life.token(), build] {
    if (build->dropped) return;
    build->write(build);
    // The application object is the target and not this, because the bridge may be destroyed while
    // the worker is still running.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this, life, build] {
          if (life) _onBarsBuilt(build);
        },
        Qt::QueuedConnection);
  });
}

void ChartBridge::updateBar(const v0::BarUpdate& u) {
  if (!_accepts(u.symbol(), u.timeframe())) return;
  Row row{u.open_us(), u.open(), u.high(), u.low(), u.close(), u.tick_volume(), u.closed() ? 1 : 0};
  // Checked before the row is stored, so a refused update leaves the waiting rows as they were.
  // The seventh value is only 0 or 1 and needs no check.
  for (int i = 0; i < 6; ++i) checkExact(row[i]);
  // Rows are kept by open time, so a newer update of the same bar replaces the one still waiting.
  _pendingRows[row[0]] = row;
  // The first update goes out at once and starts the pause. With updates at 0, 30 and 60 ms, the
  // first is sent at 0 and the other two wait for the end of the pause at 100.
  if (!_cooling) {
    _flushUpdates();
    _cooling = true;
    _cooldown->start(std::chrono::milliseconds(100));
  }
}

void ChartBridge::_onCooldownEnd() {
  // A pause that ends with nothing waiting stops the cycle, and the next update is again sent
  // without delay.
  if (_pendingRows.empty()) {
    _cooling = false;
    return;
  }
  _flushUpdates();
  _cooldown->start(std::chrono::milliseconds(100));
}

void ChartBridge::_flushUpdates() {
  if (_pendingRows.empty()) return;
  json rows = json::array();
  for (const auto& [_, row] : _pendingRows) rows.push_back(json(row));
  // Emptied even when the page is not ready, in which case the rows are discarded.
  _pendingRows.clear();
  if (_ready) _post(json{{"t", "update"}, {"bars", rows}});
}

void ChartBridge::setTheme(const QkColorTokens& tokens, const QString& numberFont) {
  const bool dark = tokens.brightness == QkBrightness::dark;
  // This array and the light one must have the same length, because the loop picks one of them
  // with a conditional, which compiles only for arrays of equal size. The same holds for the
  // drawing colours.
  static const QRgb darkInd[] = {0xFFE59724, 0xFF67AAFD, 0xFFC292F7, 0xFFFA7FB3, 0xFF33B8BE};
  static const QRgb lightInd[] = {0xFF835202, 0xFF195DAA, 0xFF7646A5, 0xFFA32F67, 0xFF03676C};
  json ind = json::array();
  for (QRgb c : dark ? darkInd : lightInd) ind.push_back(std8(cssColor(c)));
  const std::pair<const char*, QRgb> darkDraw[] = {{"red", 0xFFE5484D},    {"green", 0xFF30A46C},
                                                   {"orange", 0xFFF76B15}, {"yellow", 0xFFFFC53D},
                                                   {"purple", 0xFF8E4EC6}, {"teal", 0xFF12A594}};
  const std::pair<const char*, QRgb> lightDraw[] = {{"red", 0xFFE5484D},    {"green", 0xFF1F8A57},
                                                    {"orange", 0xFFD4540A}, {"yellow", 0xFFB88100},
                                                    {"purple", 0xFF8E4EC6}, {"teal", 0xFF0E8F80}};
  json draw = json::object();
  for (const auto& [name, c] : dark ? darkDraw : lightDraw) draw[name] = std8(cssColor(c));
  _themeCommand = json{{"t", "theme"},        {"dark", dark},
                       {"numberFont", std8(numberFont)}, {"colors", rgbaColours(tokens.toMap())},
                       {"indicators", ind},   {"drawingColors", draw}};
  // The finished command is stored first, so a theme set before the page is ready goes out with
  // the replay.
  if (_ready) _post(*_themeCommand);
}

void ChartBridge::setLegendLabels(const QList<std::pair<QString, QString>>& labels) {
  json map = json::object();
  for (const auto& [k, v] : labels) map[std8(k)] = std8(v);
  _labelsCommand = json{{"t", "labels"}, {"labels", map}};
  if (_ready) _post(*_labelsCommand);
}

void ChartBridge::setCovers(const QList<QRectF>& rects) {
  if (rects == _covers) return;
  _covers = rects;
  if (!_ready) return;
  json list = json::array();
  for (const QRectF& r : _covers)
    list.push_back({{"left", r.left()}, {"top", r.top()}, {"right", r.right()}, {"bottom", r.bottom()}});
  _post(json{{"t", "covers"}, {"rects", list}});
}

void ChartBridge::setLeftInset(double px) {
  // NaN has to be caught by isfinite: it is not <= 0, and as it never equals the stored value it
  // would be sent on every call.
  if (!std::isfinite(px) || px <= 0) px = 0.0;
  if (px == _leftInset) return;
  _leftInset = px;
  if (_ready) _post(json{{"t", "left_inset"}, {"px", px}});
}

void ChartBridge::setInfoBar(bool on) {
  if (on == _infoBar) return;
  _infoBar = on;
  if (_ready) _post(json{{"t", "info_bar"}, {"on", on}});
}

void ChartBridge::setStyle(ChartStyle style) {
  if (style == _style) return;
  _style = style;
  // One command carries both settings, so the current magnet goes along with a new style, and the
  // style with a new magnet.
  if (_ready) _post(json{{"t", "view"}, {"style", std8(chartStyleName(_style))}, {"magnet", _magnet}});
}

void ChartBridge::setMagnet(bool on) {
  if (on == _magnet) return;
  _magnet = on;
  if (_ready) _post(json{{"t", "view"}, {"style", std8(chartStyleName(_style))}, {"magnet", _magnet}});
}

void ChartBridge::setTradeLines(const QList<ChartTradeLine>& lines) {
  // There is no test for an unchanged list as in setCovers: _resendAll passes _tradeLines itself,
  // and such a test would stop the replay.
  _tradeLines = lines;
  if (!_ready) return;
  json list = json::array();
  for (const ChartTradeLine& l : _tradeLines) list.push_back(l.toJson());
  _post(json{{"t", "lines"}, {"lines", list}});
}

void ChartBridge::scrollToLatest() {
  // A one-time request that is not recorded; made before the page is ready, it has no effect
  // later. The same goes for cancelDrag.
  if (_ready) _post(json{{"t", "latest"}});
}

void ChartBridge::cancelDrag() {
  if (_ready) _post(json{{"t", "cancel_drag"}});
}

}  // namespace qk
