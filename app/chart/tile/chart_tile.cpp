/*
 * Sets up one chart tile and keeps its page supplied with bars. The constructor builds the
 * widgets, listens to the connection and hands out a handle to the tile's tools. When the page
 * reports a load, _onLoad adopts its bridge, takes the bars subscription and asks for a first
 * page; _onMessage then passes answers to the bridge as first page, older page or live update.
 * _outstanding links command sequence numbers to request ids, while _firstPageId and
 * _firstPagePending tell whether an answer, an error or a reconnect concerns the first page.
 */
#include "chart/tile/chart_tile.h"

#include "chart/chart_host.h"
#include "chart/trade_lines/trade_lines_chart.h"
#include "l10n/texts_at.h"
#include "chart/in_app_chart_web_view.h"
#include "chart/indicators/indicator_store.h"
#include "chart/templates/templates_menu.h"
#include "chart/tile/bars_subscriptions.h"
#include "chart/tile/chart_tile_status_view.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/uuid.h"
#include "core/wire/server_message_body.h"
#include "market/symbol_holds.h"
#include "qk_ui/components/qk_toast_host.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineView>

namespace qk {

ChartTile::ChartTile(ChartTileInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _chords(_in.chordClock ? *_in.chordClock : chordClock()) {
  setObjectName(QStringLiteral("chart-tile-") + _in.tab.id);
  setFocusPolicy(Qt::NoFocus);
  _indicatorsReady = !_in.firstTab;
  _body = new QWidget(this);
  _body->setObjectName(QStringLiteral("chart-tile-body"));
  _body->installEventFilter(this);
  _chartArea = new QWidget(_body);
  _chartArea->setObjectName(QStringLiteral("chart-tile-chart-area"));
  _chartArea->installEventFilter(this);
  // Has to leave _host set, since the lines below use it unchecked.
  _chartFill = _makeChartArea();
  if (QWebEngineView* view = _host->view().widget()) {
    view->installEventFilter(this);
    // Qt WebEngine gives keyboard input to the view's focus proxy, so a filter on the view alone
    // would miss the keys.
    if (view->focusProxy()) view->focusProxy()->installEventFilter(this);
  }
  _statusView = new ChartTileStatusView(this, _chartArea);
  _statusView->raise();
  const QkLifeToken life = _life.token();

  if (_in.connection) {
    _listener = _in.connection->messages().listen(this, [this, life](const ServerMessagePtr& m) {
      if (life) _onMessage(m);
    });
    _stateSub = connect(&_in.connection->state(), &ObservableBase::changed, this, [this] { _onConnectionState(); });
  }
  _buildTools();
  // The handle points into this tile's own members, which is why the destructor ends by passing
  // nullptr to setHandle.
  _handle.tools = &_tools;
  _handle.stripOpen = &_stripOpen;
  _handle.templatesMenu = [this, life](QWidget* button) {
    if (!life) return;
    ChartTile* t = this;
    openTemplatesMenu(button, chartTemplatesMenu(
                                  t->_in.setMagnet, t->_in.setStyle, t->_in.templates,
                                  [this, life] { return life ? _in.tab : ChartTabState{}; }, &t->_tools, t));
  };
  if (_in.setHandle) _in.setHandle(&_handle);
  _holdSymbol();
  _compose();
}

ChartTile::~ChartTile() {
  // Cleared first, so that work reached during teardown, such as _publishUndo, stops at its _alive
  // check.
  _alive = false;
  disconnect(_symbolsSub);
  if (_in.connection) SymbolHolds::of(*_in.connection).release(this);
  _closeSnack();
  if (_in.connection) _in.connection->messages().unlisten(_listener);
  disconnect(_stateSub);
  for (const auto& c : _bridgeSubs) disconnect(c);
  if (_chartKey && _in.subscriptions) _in.subscriptions->release(_chartKey->first, _chartKey->second);
  if (_in.setHandle) _in.setHandle(nullptr);
}

QkToastHandle* ChartTile::currentSnack() const { return _snack.data(); }


void ChartTile::resizeEvent(QResizeEvent*) { _layout(); }

void ChartTile::setTab(const ChartTabState& tab) {
  const ChartTabState before = _in.tab;
  _in.tab = tab;
  // Drawing steps and the offered undo belong to the old symbol and go with it; a change of
  // timeframe alone keeps them. No bars are requested here: _onLoad does that.
  if (tab.symbol != before.symbol) {
    _holdSymbol();
    _closeSnack();
    _offered.reset();
    _history.clear();
    _publishUndo();
  }
  if (_bridge) {
    if (tab.style != before.style) _bridge->setStyle(tab.style);
    if (tab.magnet != before.magnet) _bridge->setMagnet(tab.magnet);
  }
  ChartHostInputs h = _host->inputs();
  h.symbol = tab.symbol;
  h.timeframe = tab.timeframe;
  h.digits = _in.digitsFor ? _in.digitsFor(tab.symbol) : 0;
  h.description = _descriptionOf(tab.symbol);
  _lines->setInputs(h);
  _statusView->update();
  _scheduleSync();
}

// ---- bars feed ----

void ChartTile::_feedBridge(const char* what, const std::function<void()>& work, const QString& onceFor) {
  // The bridge refuses malformed bars with an argument error: logged here,
  // never let through to the event loop.
  try {
    work();
  } catch (const std::exception& e) {
    // With onceFor set, the first refusal for that key is logged and later ones are silent; with
    // it empty, each refusal is logged.
    const bool logged = !onceFor.isEmpty() && _updateRefusalLogged.contains(onceFor);
    if (!onceFor.isEmpty()) _updateRefusalLogged.insert(onceFor);
    if (!logged)
      logLine(QStringLiteral("chart bridge: ") + QString::fromLatin1(what) + QStringLiteral(" refused (") +
            QString::fromUtf8(e.what()) + QLatin1Char(')'));
    // Rethrown so that the caller can react: _onMessage turns a refused first page into the failed
    // status and goes on after the others.
    throw;
  }
}

void ChartTile::_onLoad(ChartBridge& bridge, const QString& symbol, v0::Timeframe timeframe) {
  ++_pageLoads;
  // A reload with the same bridge skips this part, so its signals aren't connected twice; the
  // steps after it run on each load.
  if (&bridge != _bridge.data()) {
    for (const auto& c : _bridgeSubs) disconnect(c);
    _bridgeSubs.clear();
    _bridge = &bridge;
    // True in the first tab until it gets its first bridge: the indicators kept in the store are
    // put back once, and an empty list leaves the page as it is.
    if (!_indicatorsReady) {
      if (_in.indicatorStore) {
        const auto kept = _in.indicatorStore->chart();
        if (!kept.isEmpty()) bridge.setIndicators(kept);
      }
      _indicatorsReady = true;
    }
    // Taken after the restore and before _syncTools, so the restored indicators are the baseline
    // and aren't reported through indicatorsChanged.
    _lastIndicators = bridge.tools().value().indicators;
    _bridgeSubs << connect(&bridge, &ChartBridge::userAction, this,
                           [this](const ChartUserAction& a) { _onUserAction(a); });
    _bridgeSubs << connect(&bridge.tools(), &ObservableBase::changed, this, [this] { _syncTools(); });
    _syncTools();
  }
  if (_in.subscriptions) {
    const std::pair<QString, v0::Timeframe> key{symbol, timeframe};
    // A reload for the same symbol and timeframe keeps the subscription it holds; acquiring again
    // would need a second release, and the destructor gives just one.
    if (_chartKey != key) {
      if (_chartKey) _in.subscriptions->release(_chartKey->first, _chartKey->second);
      _in.subscriptions->acquire(symbol, timeframe);
    }
    _chartKey = key;
  }
  bridge.setStyle(_in.tab.style);
  bridge.setMagnet(_in.tab.magnet);
  _outstanding.clear();
  _firstPageId.reset();
  _firstPagePending = true;
  _atLatest = true;
  _setStatus(HistoryStatus::loading);
  _requestPage(symbol, timeframe, true, 0);
}

void ChartTile::_requestPage(const QString& symbol, v0::Timeframe timeframe, bool first, int64_t toUs) {
  const QString id = newUuidV4();
  v0::ClientMessage m;
  auto* r = m.mutable_bars_request();
  r->set_request_id(id.toStdString());
  r->set_symbol(symbol.toStdString());
  r->set_timeframe(timeframe);
  r->set_to_us(toUs);
  if (first) _firstPagePending = true;
  const std::optional<uint64_t> seq = _in.connection ? _in.connection->sendCommand(m) : std::nullopt;
  // An error names the command's sequence number while bars name the request id, so the two are
  // stored together.
  if (seq) {
    if (first) _firstPageId = id;
    _outstanding.insert(*seq, id);
  } else if (first && _alive) {
    // _firstPagePending stays true here, so _onConnectionState asks again once the connection is
    // back.
    _setStatus(HistoryStatus::failed);
  }
}

void ChartTile::_retry() { _requestPage(_in.tab.symbol, _in.tab.timeframe, true, 0); }

void ChartTile::_setStatus(HistoryStatus status) {
  _status = status;
  _statusView->update();
  static_cast<ChartTileStatusView*>(_statusView)->sync();
}

void ChartTile::_onMessage(const ServerMessagePtr& message) {
  switch (message->body_case()) {
    case v0::ServerMessage::kBars: {
      const v0::Bars& bars = message->bars();
      if (QString::fromStdString(bars.symbol()) != _in.tab.symbol || bars.timeframe() != _in.tab.timeframe) return;
      const QString id = QString::fromStdString(bars.request_id());
      // The map is keyed by sequence number, so the id has to be searched among the values.
      for (auto it = _outstanding.begin(); it != _outstanding.end();) {
        if (it.value() == id) it = _outstanding.erase(it);
        else ++it;
      }
      if (!_bridge) return;
      const bool firstPage = _firstPageId && id == *_firstPageId;
      try {
        if (firstPage) {
          _feedBridge("bars", [&] { _bridge->setBars(bars); });
          // Reached just when setBars didn't throw; after a refusal the page stays pending and a
          // reconnect requests it again.
          _firstPagePending = false;
          _setStatus(bars.open_us_size() > 0 ? HistoryStatus::loaded : HistoryStatus::empty);
        } else {
          _feedBridge("older bars", [&] { _bridge->prependBars(bars); });
        }
      } catch (...) {
        // A first page the chart cannot take shows failed with Retry; an
        // older page is dropped.
        if (firstPage) _setStatus(HistoryStatus::failed);
      }
      return;
    }
    case v0::ServerMessage::kBarUpdate: {
      const v0::BarUpdate& u = message->bar_update();
      if (!_bridge || QString::fromStdString(u.symbol()) != _in.tab.symbol || u.timeframe() != _in.tab.timeframe)
        return;
      try {
        _feedBridge("bar update", [&] { _bridge->updateBar(u); }, _in.tab.symbol);
      } catch (...) {
      }
      return;
    }
    case v0::ServerMessage::kError: {
      auto it = _outstanding.find(message->error().ref_client_seq());
      if (it == _outstanding.end()) return;
      const QString id = it.value();
      _outstanding.erase(it);
      if (_firstPageId && id == *_firstPageId && _alive) _setStatus(HistoryStatus::failed);
      return;
    }
    default: return;
  }
}

void ChartTile::_onConnectionState() {
  if (!_in.connection || !_in.connection->currentState().is(SessionState::Kind::connected)) return;
  // Without a bridge there is nothing to fill yet; _onLoad sends the first request when the page
  // arrives.
  if (_firstPagePending && _bridge) _requestPage(_in.tab.symbol, _in.tab.timeframe, true, 0);
}

}  // namespace qk
