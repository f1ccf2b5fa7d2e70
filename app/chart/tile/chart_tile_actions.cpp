// The tile's user actions, tool operations, keys and drawing undo history.
#include "chart/chart_host.h"
#include "chart/chart_names.h"
#include "chart/in_app_chart_web_view.h"
#include "chart/indicator_settings/indicator_settings_window.h"
#include "chart/indicators/indicator_schema.h"
#include "chart/indicators/indicator_store.h"
#include "chart/templates/templates_db.h"
#include "chart/tile/chart_tile.h"
#include "core/log.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/qk_toast_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWebEngineView>

namespace qk {

// Each row gives label, id, custom and overPrice; addIndicator passes the id and overPrice on to
// the bridge. The list is built on the first call and lives until the program ends, so the
// reference may be kept.
const QList<KlineChartItem>& indicatorCatalogueItems() {
  static const QList<KlineChartItem> items{
      {"Moving average", "QK_MA", true, true},
      {"Exponential moving average", "QK_EMA", true, true},
      {"Bollinger bands", "QK_BOLL", true, true},
      {"Envelopes", "ENVELOPES", true, true},
      {"Ichimoku", "ICHIMOKU", true, true},
      {"Parabolic SAR", "QK_SAR", true, true},
      {"ADX", "QK_ADX", true, false},
      {"RSI", "QK_RSI", true, false},
      {"MACD", "QK_MACD", true, false},
      {"Stochastic", "STOCH", true, false},
      {"CCI", "QK_CCI", true, false},
      {"Momentum", "QK_MOMENTUM", true, false},
      {"Williams %R", "QK_WPR", true, false},
      {"ATR", "ATR", true, false},
      {"OBV", "QK_OBV", true, false},
      {"MFI", "MFI", true, false},
      {"Awesome oscillator", "QK_AO", true, false},
      {"Fractals", "FRACTALS", true, true},
      {"Alligator", "ALLIGATOR", true, true},
      {"Volumes", "QK_VOLUMES", true, false},
  };
  return items;
}

namespace {

int indexOfDrawing(const QList<ChartDrawing>& list, const QString& id) {
  for (int i = 0; i < list.size(); ++i)
    if (list[i].id == id) return i;
  return -1;
}

}  // namespace

QList<ChartDrawing> ChartTile::_drawings() const { return _toolsState.value().drawings; }

// Fills _tools with callbacks that toolbars and menus may keep longer than the tile or its page,
// so they check the life token, and those that act on the page need _bridge as well. Before the
// first load such calls leave the page alone.
void ChartTile::_buildTools() {
  const QkLifeToken life = _life.token();
  auto withBridge = [this, life](auto fn) {
    return [this, life, fn](auto&&... args) {
      if (life && _bridge) fn(*_bridge, args...);
    };
  };
  _tools.state = &_toolsState;
  _tools.addIndicator = [this, life](const KlineChartItem& row) {
    if (!life || !_bridge) return;
    std::optional<IndicatorSettings> settings =
        _in.indicatorStore ? _in.indicatorStore->newInstance(row.id, row.id)
                                 : IndicatorSettings::standardOf(row.id, row.id);
    _bridge->addIndicator(row.id, row.overPrice, settings);
  };
  _tools.applyTemplateTools = [this, life](const ChartTemplate& t, const QString& symbol) {
    return life ? _applyTemplateTools(t, symbol) : false;
  };
  _tools.cancelDrawing = withBridge([](ChartBridge& b) { b.cancelDrawing(); });
  _tools.copyDrawing = withBridge([](ChartBridge& b, const QString& id) { b.copyDrawing(id); });
  _tools.draw = [this, life](const KlineChartItem& row, const std::optional<QString>& text) {
    if (!life || !_bridge) return;
    _bridge->startDrawing(row.id, text);
    // The chart area takes the keys while the tool is placed, so Escape stops
    // it wherever the focus was before the pick.
    if (_host && _toolsState.value().placing)
      if (QWidget* view = _host->view().widget()) view->setFocus(Qt::OtherFocusReason);
  };
  _tools.hideDrawingStrip = [this, life] { if (life) _stripOpen.set(false); };
  _tools.showDrawingStrip = [this, life] { if (life) _stripOpen.set(true); };
  _tools.openIndicatorSettings = [this, life](const QString& id) {
    if (!life || !_bridge) return;
    IndicatorDefaultsSaver saver;
    // Held weakly because the settings window may still call saveMyDefault after the store is
    // gone.
    if (QPointer<IndicatorStore> store = _in.indicatorStore) {
      saver.saveMyDefault = [store](const IndicatorSettings& s, std::function<void()> done) {
        if (!store) return;
        store->saveMyDefault(s).then([done = std::move(done)] { done(); });
      };
    }
    showIndicatorSettings(this, *_bridge, id, std::move(saver), _in.tab.symbol,
                          timeframeLabel(_in.tab.timeframe));
  };
  _tools.removeDrawing = [this, life](const QString& id) { if (life) _deleteDrawing(id); };
  _tools.removeDrawings = [this, life] {
    if (!life || !_bridge) return;
    _bridge->removeDrawings();
    // The recorded steps were made against the drawings just removed, so undo starts afresh.
    _history.clear();
    _publishUndo();
  };
  _tools.removeIndicatorInstance = withBridge([](ChartBridge& b, const QString& id) { b.removeIndicatorInstance(id); });
  _tools.removeIndicators = withBridge([](ChartBridge& b) { b.removeIndicators(); });
  _tools.setDrawingsHidden = withBridge([](ChartBridge& b, bool hidden) { b.setDrawingsHidden(hidden); });
  _tools.undoDrawing = [this, life] { if (life) _stepThrough(true); };
  _tools.updateDrawing = [this, life](const ChartDrawing& d) { if (life) _updateDrawing(d); };
}

void ChartTile::_syncTools() {
  if (!_bridge) return;
  // canUndo comes from the tile's own history, so it is put into the copy before publishing;
  // passing on the bridge's value unchanged would lose it.
  ChartToolsState next = _bridge->tools().value();
  next.canUndo = _history.hasFor(_in.tab.symbol);
  _toolsState.set(next);
  if (_indicatorsReady && next.indicators != _lastIndicators) {
    _lastIndicators = next.indicators;
    if (_in.indicatorsChanged) _in.indicatorsChanged();
  }
}

// Changes canUndo alone and publishes it just when it differs, so observers aren't woken by each
// recorded step. Call it after changing _history, or the undo buttons keep a stale state.
void ChartTile::_publishUndo() {
  if (!_alive) return;
  const bool can = _history.hasFor(_in.tab.symbol);
  if (_toolsState.value().canUndo == can) return;
  ChartToolsState next = _toolsState.value();
  next.canUndo = can;
  _toolsState.set(next);
}

void ChartTile::_onUserAction(const ChartUserAction& action) {
  const QString& symbol = _in.tab.symbol;
  if (const auto* a = std::get_if<ChartNeedOlderBars>(&action)) {
    _requestPage(symbol, _in.tab.timeframe, false, a->toUs);
  } else if (std::holds_alternative<ChartPointerDown>(action)) {
    _pageActs.set(_pageActs.value() + 1);
  } else if (const auto* r = std::get_if<ChartReadout>(&action)) {
    const std::optional<ChartReadout>& last = _readoutValue.value();
    // Counts the crosshair's appearance, not its movement: readouts with crosshair off, on, on
    // raise _pageActs once. The check has to precede set, because last refers to the stored value.
    if (r->crosshair && (!last || !last->crosshair)) _pageActs.set(_pageActs.value() + 1);
    _readoutValue.set(*r);
  } else if (const auto* menu = std::get_if<ChartContextMenu>(&action)) {
    _openContextMenu(QPointF(menu->x, menu->y));
  } else if (const auto* d = std::get_if<ChartDrawingDeleted>(&action)) {
    _recordDelete(d->drawing, d->index, d->symbol);
  } else if (const auto* l = std::get_if<ChartAtLatest>(&action)) {
    if (l->value != _atLatest) {
      _atLatest = l->value;
      // The status is the same as before; the call is made for its repaint and sync of the status
      // view.
      _setStatus(_status);
    }
  } else if (const auto* k = std::get_if<ChartKeyTyped>(&action)) {
    if (_in.typedLetter) _in.typedLetter(k->key);
  } else if (const auto* add = std::get_if<ChartDrawingAdded>(&action)) {
    if (add->symbol != symbol) return;
    const QList<ChartDrawing> list = _bridge ? _bridge->tools().value().drawings : _drawings();
    int index = indexOfDrawing(list, add->drawing.id);
    // The list may not hold the new drawing yet; it is then recorded as the next one, so index 3
    // for a list of three.
    if (index < 0) index = int(list.size());
    _record(DrawingAdded{symbol, add->drawing, index});
  } else if (const auto* m = std::get_if<ChartDrawingMoved>(&action)) {
    if (m->symbol != symbol) return;
    _record(DrawingMoved{symbol, m->id, m->from, m->to});
  } else if (const auto* h = std::get_if<ChartHistoryKey>(&action)) {
    if (_typingInTextField()) return;
    // Ctrl is the primary modifier here; Super (meta) counts as another one.
    _runHistoryKey(historyKeyOf(h->ctrl, h->key, h->meta, h->shift), ChordSource::page);
  } else if (std::holds_alternative<ChartDrawingLocked>(action)) {
    _lockedTip();
  }
}

void ChartTile::_record(DrawingStep step) {
  _history.add(std::move(step));
  _publishUndo();
}

bool ChartTile::_typingInTextField() const {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !isAncestorOf(focus)) return false;
  if (auto* line = qobject_cast<QLineEdit*>(focus)) return !line->isReadOnly();
  if (auto* text = qobject_cast<QTextEdit*>(focus)) return !text->isReadOnly();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return !plain->isReadOnly();
  return false;
}

// Turns Z and Y presses into the same HistoryKey that the page's ChartHistoryKey gives. Alt
// combinations and typing in an editable field return false, so the event carries on to its normal
// receiver.
bool ChartTile::_onHistoryKey(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  QString key;
  if (event->key() == Qt::Key_Z) key = QStringLiteral("z");
  else if (event->key() == Qt::Key_Y) key = QStringLiteral("y");
  else return false;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (mods & Qt::AltModifier || _typingInTextField()) return false;
  return _runHistoryKey(historyKeyOf(mods & Qt::ControlModifier, key, mods & Qt::MetaModifier,
                                     mods & Qt::ShiftModifier),
                        ChordSource::app);
}

bool ChartTile::_runHistoryKey(std::optional<HistoryKey> key, ChordSource source) {
  if (!key) return false;
  // One key press can arrive both as a Qt event and as the page's own report. The guard refuses
  // the second, and true is still returned so that the repeat counts as handled and isn't passed
  // on.
  if (!_chords.accept(*key, source)) return true;
  _stepThrough(*key == HistoryKey::undo);
  return true;
}

void ChartTile::keyPressEvent(QKeyEvent* event) {
  if (_onHistoryKey(event)) return;
  // The keypad flag alone still counts as plain, so Delete on the keypad works; Shift+Delete isn't
  // plain and goes to the base class.
  const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
  if (plain && event->key() == Qt::Key_Escape && _toolsState.value().placing) {
    if (_bridge) _bridge->cancelDrawing();
    return;
  }
  if (plain && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
    _deleteSelected();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool ChartTile::_escapeCancels(const QKeyEvent* key) const {
  return key->key() == Qt::Key_Escape && !(key->modifiers() & ~Qt::KeypadModifier) && _toolsState.value().placing &&
         _bridge;
}

bool ChartTile::event(QEvent* event) {
  // While a tool is being placed, Escape is the tile's, not the window's.
  if (event->type() == QEvent::ShortcutOverride && _escapeCancels(static_cast<QKeyEvent*>(event))) {
    // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press instead of
    // triggering a shortcut; keyPressEvent then cancels the tool.
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

bool ChartTile::eventFilter(QObject* watched, QEvent* event) {
  // Keys going to the page pass the program's undo handling first; the
  // page's own report of the same chord is then dropped by the guard.
  if (event->type() == QEvent::KeyPress && _onHistoryKey(static_cast<QKeyEvent*>(event))) return true;
  // Keys sent to the page's widgets may be consumed there and not reach event or keyPressEvent, so
  // Escape is handled here too.
  if (_host && watched != this && _host->isAncestorOf(qobject_cast<QWidget*>(watched))) {
    // Escape on the page cancels the tool being placed (the page deletes
    // the selected drawing on its own).
    if (event->type() == QEvent::ShortcutOverride && _escapeCancels(static_cast<QKeyEvent*>(event))) {
      event->accept();
      return true;
    }
    if (event->type() == QEvent::KeyPress && _escapeCancels(static_cast<QKeyEvent*>(event))) _bridge->cancelDrawing();
  }
  if (_composeEvent(watched, event)) return true;
  // The web view can create or replace its focus proxy after the constructor ran, so the filter is
  // put on the current one. Installing it again on the same object doesn't make it run twice.
  if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
    if (QWebEngineView* view = _host ? _host->view().widget() : nullptr; view && watched == view && view->focusProxy())
      view->focusProxy()->installEventFilter(this);
  }
  return QWidget::eventFilter(watched, event);
}

// Runs one undo or redo. Steps that no longer fit the chart are taken off and dropped until one
// applies or none is left for the tab's symbol: if the last step moved a drawing that has since
// vanished, the step before it is undone in the same call.
void ChartTile::_stepThrough(bool undo) {
  if (!_alive) return;
  while (true) {
    std::optional<DrawingStep> step = _history._takeLast(undo, _in.tab.symbol);
    if (!step) break;
    std::optional<DrawingStep> applied = _applyStep(*step, undo);
    if (!applied) continue;  // no longer applies: dropped, the next one runs
    // The step as applied goes to the opposite stack, since its drawing and index may differ from
    // the recorded ones.
    if (undo) _history.pushRedo(*applied);
    else _history.pushUndo(*applied);
    break;
  }
  _publishUndo();
}

std::optional<DrawingStep> ChartTile::_applyStep(const DrawingStep& step, bool undo) {
  const QList<ChartDrawing> drawings = _drawings();
  // takeAway and the styled branch below index the list without checking the id, so they depend on
  // this test.
  if (!stepApplies(step, drawings, undo)) return std::nullopt;
  auto takeAway = [&](const QString& id) -> std::pair<ChartDrawing, int> {
    const int i = indexOfDrawing(drawings, id);
    if (_bridge) _bridge->removeDrawing(id);
    return {drawings[i], i};
  };
  if (const auto* s = std::get_if<DrawingAdded>(&step)) {
    if (undo) {
      auto [d, i] = takeAway(s->drawing.id);
      // The present look and place are kept rather than the recorded ones: a drawing added at
      // index 2 that now sits at 1 comes back at 1 on redo.
      return DrawingAdded{s->symbol, d, i};
    }
    _restoreDrawing(s->drawing, s->index, s->symbol);
    return step;
  }
  if (const auto* s = std::get_if<DrawingDeleted>(&step)) {
    if (undo) {
      // Undoing the very deletion that the snack offers to undo leaves its button without a
      // purpose, so it closes.
      if (_offered && *_offered == *s) _closeSnack();
      _restoreDrawing(s->drawing, s->index, s->symbol);
      return step;
    }
    auto [d, i] = takeAway(s->drawing.id);
    return DrawingDeleted{s->symbol, d, i};
  }
  if (const auto* s = std::get_if<DrawingMoved>(&step)) {
    if (_bridge) _bridge->moveDrawing(s->id, undo ? s->from : s->to);
    return step;
  }
  const auto& s = std::get<DrawingStyled>(step);
  const int i = indexOfDrawing(drawings, s.id);
  if (_bridge) _bridge->updateDrawing((undo ? s.before : s.after).applyTo(drawings[i]));
  return step;
}

// Does nothing when the tab shows another symbol or the drawing is already there, so a restore
// can't duplicate it.
void ChartTile::_restoreDrawing(const ChartDrawing& drawing, int index, const QString& symbol) {
  if (!_alive || symbol != _in.tab.symbol) return;
  const ChartToolsState& state = _toolsState.value();
  if (indexOfDrawing(state.drawings, drawing.id) >= 0) return;
  // Hidden drawings are shown again, otherwise the restored one would come back unseen.
  if (state.drawingsHidden && _bridge) _bridge->setDrawingsHidden(false);
  if (!_bridge) return;
  QList<ChartDrawing> list = _bridge->tools().value().drawings;
  // The list may have shrunk since the step was recorded: index 5 with three drawings left becomes
  // 3, the end of the list.
  list.insert(std::clamp(index, 0, int(list.size())), drawing);
  _bridge->setDrawings(list);
}

void ChartTile::_updateDrawing(const ChartDrawing& drawing) {
  const QList<ChartDrawing> drawings = _drawings();
  const int i = indexOfDrawing(drawings, drawing.id);
  // Just a change of look becomes an undo step; an update that leaves the look equal is sent on
  // without one.
  if (i >= 0 && DrawingLook::of(drawings[i]) != DrawingLook::of(drawing))
    _record(DrawingStyled{_in.tab.symbol, drawing.id, DrawingLook::of(drawings[i]), DrawingLook::of(drawing)});
  if (_bridge) _bridge->updateDrawing(drawing);
}

void ChartTile::_deleteSelected() {
  const ChartToolsState& s = _toolsState.value();
  // While drawings are hidden the selected one stays, so that Delete doesn't remove something the
  // user can't see.
  if (s.selectedDrawingId && !s.drawingsHidden) _deleteDrawing(*s.selectedDrawingId);
}

void ChartTile::_deleteDrawing(const QString& id) {
  const QList<ChartDrawing> drawings = _drawings();
  // The index is the drawing's place before removal, which a later restore needs; an unknown id
  // ends here with no step and no snack.
  const int i = indexOfDrawing(drawings, id);
  if (i < 0) return;
  if (_bridge) _bridge->removeDrawing(id);
  _recordDelete(drawings[i], i, _in.tab.symbol);
}

// Shared by the tile's own deletions and those the page reports, so both get an undo step and a
// snack.
void ChartTile::_recordDelete(const ChartDrawing& drawing, int index, const QString& symbol) {
  const DrawingDeleted step{symbol, drawing, index};
  _record(step);
  _offerUndo(step);
}

void ChartTile::_closeSnack() {
  if (_snack) _snack->close();
  _snack = nullptr;
}

void ChartTile::_showSnack(const QString& text, const QString& key, std::chrono::milliseconds time,
                           const QString& action, std::function<void()> onAction) {
  _closeSnack();
  QkToastHost* host = QkToastHost::of(this);
  if (!host) return;
  QkToastSpec spec;
  spec.message = {QkSpan{text}};
  spec.actionLabel = action;
  spec.onAction = std::move(onAction);
  auto* toast = new QkToast(spec);
  toast->setObjectName(key);
  // _closeSnack ended this tile's own snack; the host may still show one that came from elsewhere.
  host->hideCurrent();
  QkToastHost::Options options;
  options.display = time;
  _snack = host->show(toast, options);
  QkToastHandle* handle = _snack;
  connect(handle, &QkToastHandle::closed, this, [this, handle] {
    // The closing of an older snack must not clear the state of the one that replaced it, hence
    // the comparison.
    if (_snack == handle) {
      _snack = nullptr;
      _offered.reset();
    }
  });
}

void ChartTile::_offerUndo(const DrawingDeleted& step) {
  if (!_alive || !QkToastHost::of(this)) return;
  const AppLocalizations& l = textsAt(this);
  _showSnack(l.chartDrawingDeleted(), QStringLiteral("chart-drawing-deleted-snack"), std::chrono::seconds(5),
             l.chartUndo(), [this, life = _life.token(), step] {
               if (!life) return;
               // A deletion still in the undo history moves to redo; if it is no longer there, the
               // drawing is restored without a redo entry.
               if (_history.remove(step)) _history.pushRedo(step);
               _restoreDrawing(step.drawing, step.index, step.symbol);
               _publishUndo();
             });
  // Set last: closing the earlier snack inside _showSnack can reset _offered through its closed
  // handler.
  _offered = step;
}

void ChartTile::_lockedTip() {
  _showSnack(textsAt(this).chartDrawingLocked(),
             QStringLiteral("chart-drawing-locked-snack"), std::chrono::seconds(2), QString(), {});
  _offered.reset();
}

// Returns true in one case: the template has drawings made for another symbol, which are left out.
// Its indicators have been applied by then.
bool ChartTile::_applyTemplateTools(const ChartTemplate& t, const QString& symbol) {
  if (!_bridge) return false;
  if (t.indicators) _bridge->setIndicators(offeredIndicators(*t.indicators));
  if (!t.drawings) return false;
  if (!t.drawings->isEmpty() && t.drawingsSymbol.value_or(QString()) != symbol) return true;
  _bridge->setDrawings(*t.drawings);
  // The whole list was replaced, so earlier steps no longer describe what is on the chart.
  _history.clear();
  _publishUndo();
  return false;
}

}  // namespace qk
