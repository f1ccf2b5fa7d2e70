// The chart page: takes the program's commands through qkChart.receive and
// reports through the web channel object "qk". Outside text is only ever
// drawn as text (canvas fillText, textContent); nothing received is evaluated.
(function () {
  'use strict';
  var kc = window.klinecharts;

  // ---- reports: queued until the channel is up ----
  var channel = null, queue = [];
  function report(obj) {
    var text = JSON.stringify(obj);
    if (channel) channel.post(text); else queue.push(text);
  }
  function action(kind, members) {
    var obj = { t: 'action', action: kind };
    for (var k in members) obj[k] = members[k];
    report(obj);
  }
  if (window.qt && window.qt.webChannelTransport && window.QWebChannel) {
    new QWebChannel(qt.webChannelTransport, function (ch) {
      channel = ch.objects.qk;
      queue.splice(0).forEach(function (t) { channel.post(t); });
    });
  }
  window.addEventListener('error', function (e) {
    report({ t: 'error', code: 'script', detail: String(e.message || e) });
  });
  window.addEventListener('unhandledrejection', function (e) {
    report({ t: 'error', code: 'script', detail: String(e.reason) });
  });

  // ---- state ----
  var chart = null, el = document.getElementById('chart');
  var series = { symbol: null, timeframe: null, digits: 0, scale: 1 };
  var bars = [];            // engine bars, oldest first, each with its us time
  var theme = null, labels = {}, magnet = false;
  var indicators = [];      // { form, paneId, visible }
  var drawings = {};        // id -> drawing object as the program knows it
  var drawingOrder = [], placing = null, nextDrawing = 1, drawingsHidden = false;
  var lines = [];
  var readoutPending = false, crosshairIndex = null;

  var paletteDark = ['#e59724ff', '#67aafdff', '#c292f7ff', '#fa7fb3ff', '#33b8beff'];
  function indicatorColour(slot) {
    var list = theme && theme.indicators ? theme.indicators : paletteDark;
    return list[((slot % list.length) + list.length) % list.length];
  }
  function role(name, fallback) { return theme && theme.colors && theme.colors[name] || fallback; }

  // "#rrggbbaa" with the alpha scaled by an opacity, as rgba().
  function withOpacity(css, opacity) {
    var m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})?$/i.exec(css || '');
    if (!m) return css;
    var a = (m[4] ? parseInt(m[4], 16) / 255 : 1) * (opacity === undefined ? 1 : opacity);
    return 'rgba(' + parseInt(m[1], 16) + ',' + parseInt(m[2], 16) + ',' + parseInt(m[3], 16) + ',' + a.toFixed(3) + ')';
  }

  function toPrice(v) { return Math.round(v * series.scale); }
  function fmt(v, decimals) { return v === null || v === undefined || !isFinite(v) ? '' : v.toFixed(decimals); }
  function numberFont() {
    return (theme && theme.numberFont ? '"' + theme.numberFont.replace(/"/g, '') + '", ' : '') + '"Noto Sans CJK TC", sans-serif';
  }

  // ---- Traditional Chinese for the engine's own legend texts ----
  kc.registerLocale('zh-TW', {
    time: '時間：', open: '開：', high: '高：', low: '低：', close: '收：', volume: '成交量：',
    change: '升跌：', turnover: '成交額：', second: '秒', minute: '分', hour: '小時', day: '天',
    week: '週', month: '月', year: '年'
  });
  var localeCount = 0;
  function applyLabels() {
    if (!chart) return;
    var ls = { time: labels.time || 'Time: ', open: labels.open || 'Open: ', high: labels.high || 'High: ',
      low: labels.low || 'Low: ', close: labels.close || 'Close: ', volume: labels.volume || 'Volume: ',
      change: labels.change || 'Change: ', turnover: labels.turnover || 'Turnover: ' };
    var name = 'qk-' + (++localeCount);
    kc.registerLocale(name, ls);
    chart.setLocale(name);
  }

  // ---- drawing tools of the page ----
  kc.registerOverlay({
    name: 'qkRectangle', totalStep: 3, needDefaultPointFigure: true,
    needDefaultXAxisFigure: true, needDefaultYAxisFigure: true,
    createPointFigures: function (p) {
      var c = p.coordinates;
      if (c.length < 2) return [];
      return [{ type: 'polygon', attrs: { coordinates: [c[0], { x: c[1].x, y: c[0].y }, c[1], { x: c[0].x, y: c[1].y }] },
        styles: { style: 'stroke_fill' } }];
    }
  });
  kc.registerOverlay({
    name: 'qkText', totalStep: 2, needDefaultPointFigure: true,
    createPointFigures: function (p) {
      var text = p.overlay.extendData && p.overlay.extendData.text || '';
      return [{ type: 'text', attrs: { x: p.coordinates[0].x, y: p.coordinates[0].y, text: text, align: 'left', baseline: 'bottom' },
        ignoreEvent: false }];
    }
  });
  kc.registerOverlay({
    name: 'qkArrow', totalStep: 3, needDefaultPointFigure: true,
    createPointFigures: function (p) {
      var c = p.coordinates;
      if (c.length < 2) return [];
      var dx = c[1].x - c[0].x, dy = c[1].y - c[0].y, len = Math.sqrt(dx * dx + dy * dy) || 1;
      var ux = dx / len, uy = dy / len, s = 10;
      var l = { x: c[1].x - s * ux + s * 0.5 * uy, y: c[1].y - s * uy - s * 0.5 * ux };
      var r = { x: c[1].x - s * ux - s * 0.5 * uy, y: c[1].y - s * uy + s * 0.5 * ux };
      return [{ type: 'line', attrs: { coordinates: [c[0], c[1]] } },
        { type: 'line', attrs: { coordinates: [l, c[1], r] } }];
    }
  });

  // ---- trade lines ----
  // Each line has a label on a backing, centred on the line; where two would
  // meet they stack, and a label steps right past the engine's high and low
  // marks. A closable line's close mark is the right end of its own label,
  // so marks are as far apart as the labels and never float off their line.
  var labelCtx = null, labelBoxes = {};
  var LABEL_H = 18, LABEL_GAP = 2, LABEL_PAD = 6, LABEL_LEFT = 8, MARK_W = 18, CLEAR = 3;
  function labelText(line) {
    // The label already names the side or type and the lots.
    return line.label + (line.profit ? ' ' + line.profit : '') + (line.detail ? '  ' + line.detail : '');
  }
  function textWidth(text, font) {
    if (!labelCtx) labelCtx = document.createElement('canvas').getContext('2d');
    labelCtx.font = font;
    return labelCtx.measureText(text).width;
  }
  function labelFont() { return '11px ' + numberFont(); }
  function labelWidth(line) {
    return Math.ceil(textWidth(labelText(line), labelFont())) + 2 * LABEL_PAD + (line.closable ? MARK_W : 0);
  }

  // How each kind is drawn, so a trader tells them apart at a glance: the
  // open line solid with a filled label in the side's colour, an order's
  // line dashed in the side's colour, the stops dotted in the theme's loss
  // (stop loss) and profit (take profit) colours. A requested value that the
  // stores do not show yet is drawn faded.
  function lineLook(line) {
    var side = line.buy ? role('buy', '#22c55eff') : role('sell', '#f36b6bff');
    var look;
    if (line.kind === 'stopLoss') look = { colour: role('sell', '#f36b6bff'), dash: [2, 3], filled: false };
    else if (line.kind === 'takeProfit') look = { colour: role('buy', '#22c55eff'), dash: [2, 3], filled: false };
    else if (line.kind === 'orderPrice') look = { colour: side, dash: [8, 4], filled: false };
    else look = { colour: side, dash: null, filled: true,
      fill: line.buy ? role('buySolid', '#0c7f57ff') : role('sellSolid', '#c8323fff'), ink: role('onSolid', '#ffffffff') };
    if (line.pending) {
      look.colour = withOpacity(look.colour, 0.55);
      if (look.fill) look.fill = withOpacity(look.fill, 0.55);
    }
    return look;
  }

  // The rectangles of the engine's own high and low price marks in the
  // price pane, worked out as the engine places them (its visible bars, its
  // offsets and text styles), so that no label covers them.
  function highLowMarks(yOf, width) {
    var st = chart.getStyles().candle.priceMark, out = [];
    if (!st.show) return out;
    var hi = -Infinity, hx = 0, lo = Infinity, lx = 0;
    chart.getChartStore().getVisibleDataList().forEach(function (d) {
      var k = d.data;
      if (!k) return;
      if (hi < k.high) { hi = k.high; hx = d.x; }
      if (lo > k.low) { lo = k.low; lx = d.x; }
    });
    if (hi === -Infinity) return out;
    var hy = yOf(hi), ly = yOf(lo), up = hy < ly;
    function mark(value, x, y, offsets, s) {
      if (!s.show) return;
      var startY = y + offsets[0], textY = startY + offsets[1];
      var w = textWidth(fmt(value, series.digits), (s.textWeight || 'normal') + ' ' + s.textSize + 'px ' + s.textFamily);
      var left = x > width / 2 ? x - 5 - s.textOffset - w : x + 5 + s.textOffset;
      var top = Math.min(textY - s.textSize / 2, y), bottom = Math.max(textY + s.textSize / 2, y);
      out.push({ x: Math.min(left, x - 2), y: top, w: Math.max(left + w, x + 2) - Math.min(left, x - 2), h: bottom - top });
    }
    mark(hi, hx, hy, up ? [-2, -5] : [2, 5], st.high);
    mark(lo, lx, ly, up ? [2, 5] : [-2, -5], st.low);
    return out;
  }
  function meets(a, b, clear) {
    return a.x < b.x + b.w + clear && b.x < a.x + a.w + clear && a.y < b.y + b.h + clear && b.y < a.y + a.h + clear;
  }

  // Boxes of every line's label for the pane's current scale: each label is
  // centred on its line; where two would meet, the lower one moves down
  // below the one above it. A stack that would run past the pane's bottom
  // moves up into it; only a stack taller than the pane runs past. Then a
  // label that would cover one of the engine's marks steps right past it.
  function layoutLabels(yOf, bounding) {
    var paneHeight = bounding.height;
    var items = lines.map(function (line) {
      return { line: line, w: labelWidth(line), lineY: yOf(line.price / series.scale) };
    }).filter(function (it) { return isFinite(it.lineY); });
    items.sort(function (a, b) { return a.lineY - b.lineY; });
    var bottom = -Infinity;
    items.forEach(function (it) {
      // A line beyond the pane keeps its label at the pane's edge.
      it.top = Math.max(it.lineY - LABEL_H / 2, bottom + LABEL_GAP, 0);
      bottom = it.top + LABEL_H;
    });
    if (paneHeight > 0) {
      var limit = paneHeight - LABEL_H;
      for (var i = items.length - 1; i >= 0; i--) {
        items[i].top = Math.min(items[i].top, limit);
        limit = items[i].top - LABEL_H - LABEL_GAP;
      }
      bottom = -Infinity;
      items.forEach(function (it) {  // stacking wins over the pane's top
        it.top = Math.max(it.top, bottom + LABEL_GAP, 0);
        bottom = it.top + LABEL_H;
      });
    }
    var marks = items.length ? highLowMarks(yOf, bounding.width) : [];
    var boxes = {};
    items.forEach(function (it) {
      var box = { x: LABEL_LEFT, y: it.top, w: it.w, h: LABEL_H, lineY: it.lineY };
      for (var moved = true, n = 0; moved && n <= marks.length; n++) {
        moved = false;
        marks.forEach(function (m) {
          if (meets(box, m, CLEAR)) { box.x = Math.ceil(m.x + m.w + CLEAR + 1); moved = true; }
        });
      }
      boxes[it.line.id] = box;
    });
    labelBoxes = boxes;
    return boxes;
  }
  function markOf(box) { return { x: box.x + box.w - MARK_W, y: box.y, w: MARK_W, h: box.h }; }

  function labelFigures(line, box, look) {
    var bg = look.filled ? look.fill : role('surfaceRaised', '#1f2329ff'), ink = look.filled ? look.ink : look.colour;
    var figs = [
      { type: 'rect', attrs: { x: box.x, y: box.y, width: box.w, height: box.h },
        styles: { style: 'stroke_fill', color: bg, borderColor: look.colour, borderSize: 1, borderRadius: 4,
        } },
      { type: 'text', ignoreEvent: true,
        attrs: { x: box.x + LABEL_PAD, y: box.y + box.h / 2, text: labelText(line), align: 'left', baseline: 'middle' },
        styles: { color: ink, backgroundColor: 'rgba(0,0,0,0)', size: 11, family: numberFont() } }];
    if (line.closable) {
      var m = markOf(box);
      figs.push({ type: 'line', ignoreEvent: true,
        attrs: { coordinates: [{ x: m.x, y: m.y + 3 }, { x: m.x, y: m.y + m.h - 3 }] }, styles: { color: ink } });
      figs.push({ type: 'text', ignoreEvent: true,
        attrs: { x: m.x + m.w / 2, y: m.y + m.h / 2, text: '×', align: 'center', baseline: 'middle' },
        styles: { color: ink, backgroundColor: 'rgba(0,0,0,0)', size: 13 } });
      // Last, so that a press on the mark is the mark's and no other figure's.
      figs.push({ key: 'close', type: 'rect', attrs: { x: m.x, y: m.y, width: m.w, height: m.h },
        styles: { style: 'fill', color: 'rgba(0,0,0,0)' } });
    }
    return figs;
  }

  // The pieces of the pane's width at y that no label covers: a line passes
  // under the labels instead of across them, and a press on a label is never
  // taken by another line.
  function openSpans(y, width, boxes) {
    var cuts = [];
    for (var id in boxes) {
      var b = boxes[id];
      if (y >= b.y - 1 && y <= b.y + b.h + 1) cuts.push([b.x - 1, b.x + b.w + 1]);
    }
    cuts.sort(function (a, b) { return a[0] - b[0]; });
    var spans = [], from = 0;
    cuts.forEach(function (c) {
      if (c[0] > from) spans.push({ coordinates: [{ x: from, y: y }, { x: c[0], y: y }] });
      from = Math.max(from, c[1]);
    });
    if (from < width) spans.push({ coordinates: [{ x: from, y: y }, { x: width, y: y }] });
    return spans;
  }

  // The frames that drew a pressed trade line somewhere new: the frame's
  // time and which press, at most the last 4096, read through inspect.
  var pressCount = 0, pressedDrawnY = null, dragFrames = [];
  function noteDrawn(overlay, y) {
    var info = chart.getChartStore().getOverlayStore().getPressedInstanceInfo();
    if (!info || info.instance !== overlay) return;
    if (pressedDrawnY !== null && Math.abs(pressedDrawnY - y) < 0.5) return;
    pressedDrawnY = y;
    var t = document.timeline.currentTime, last = dragFrames[dragFrames.length - 1];
    if (last && last.t === t && last.press === pressCount) return;
    dragFrames.push({ t: t, press: pressCount });
    if (dragFrames.length > 4096) dragFrames.shift();
  }

  // A trade line: one price point drawn across the pane, dragged up and down.
  kc.registerOverlay({
    name: 'qkTradeLine', totalStep: 2, needDefaultPointFigure: false,
    createPointFigures: function (p) {
      var line = p.overlay.extendData, y = p.coordinates[0].y, w = p.bounding.width;
      noteDrawn(p.overlay, y);
      var look = lineLook(line);
      var boxes = layoutLabels(function (v) { return p.yAxis.convertToPixel(v); }, p.bounding);
      // The dragged line's own label follows the pointer.
      var box = boxes[line.id] || { x: LABEL_LEFT, y: y - LABEL_H / 2, w: labelWidth(line), h: LABEL_H, lineY: y };
      if (Math.abs(box.lineY - y) > 0.5) box = { x: box.x, y: y - LABEL_H / 2, w: box.w, h: box.h, lineY: y };
      var own = {};
      own[line.id] = box;
      for (var id in boxes) if (id !== line.id) own[id] = boxes[id];
      var spans = openSpans(y, w, own);
      var figs = [];
      if (spans.length)
        figs.push({ type: 'line', attrs: spans,
          styles: { color: look.colour, style: look.dash ? 'dashed' : 'solid', dashedValue: look.dash || [4, 3] } });
      if (Math.abs(box.y + box.h / 2 - y) > 0.5)  // a moved label keeps a tie to its line
        figs.push({ type: 'line', ignoreEvent: true,
          attrs: { coordinates: [{ x: box.x - 4, y: box.y + box.h / 2 }, { x: box.x - 4, y: y }] },
          styles: { color: look.colour, style: 'dashed', dashedValue: [2, 2] } });
      return figs.concat(labelFigures(line, box, look));
    },
    performEventPressedMove: function (p) { p.points[0].timestamp = p.performPoint.timestamp; }
  });

  function linePayload(overlay, released) {
    var y = chart.convertToPixel({ value: overlay.points[0].value }, { paneId: 'candle_pane' }).y;
    var lower = y > el.clientHeight / 2;
    var m = { id: overlay.extendData.id, price: toPrice(overlay.points[0].value), released: released };
    if (lower) m.lower = true;
    return m;
  }

  // A line the mouse holds stays the engine's same overlay, so that a new
  // list (a tick changes the profit texts) does not end the drag; the rest
  // are made anew.
  var lineOverlays = [];
  function heldLine() {
    var info = chart.getChartStore().getOverlayStore().getPressedInstanceInfo();
    return info && info.instance && info.instance.groupId === 'lines' ? info.instance : null;
  }
  function showLines(list) {
    if (!chart) return;
    var held = heldLine();
    if (held && !list.some(function (line) { return line.id === held.extendData.id && line.draggable; })) held = null;
    if (held) lineOverlays.forEach(function (id) { if (id !== held.id) chart.removeOverlay(id); });
    else chart.removeOverlay({ groupId: 'lines' });
    lines = list;
    lineOverlays = held ? [held.id] : [];
    var last = bars.length ? bars[bars.length - 1].timestamp : Date.now();
    list.forEach(function (line) {
      if (held && line.id === held.extendData.id) {
        chart.overrideOverlay({ id: held.id, extendData: line });
        return;
      }
      lineOverlays.push(chart.createOverlay({
        name: 'qkTradeLine', groupId: 'lines', lock: !line.draggable, extendData: line,
        points: [{ timestamp: last, value: line.price / series.scale }],
        onPressedMoveStart: function () { ++pressCount; pressedDrawnY = null; return false; },
        onPressedMoving: function (e) { action('line_drag', linePayload(e.overlay, false)); return false; },
        onPressedMoveEnd: function (e) { action('line_drag', linePayload(e.overlay, true)); return false; },
        onClick: function (e) {
          if (e.figureKey === 'close') action('line_close', { id: line.id, x: e.x, y: e.y });
          return false;
        }
      }));
    });
  }

  // ---- drawings ----
  function drawingColour(name) {
    if (!name || name === 'accent') return role('accentText', '#67aafdff');
    if (name === 'text') return role('textPrimary', '#ffffffff');
    var dc = theme && theme.drawingColors;
    return dc && dc[name] || role('accentText', '#67aafdff');
  }
  function overlayStyles(d) {
    var c = drawingColour(d.color), w = d.width || 1;
    return { line: { color: c, size: w }, text: { color: c, family: numberFont() },
      polygon: { color: withOpacity(c, 0.12), borderColor: c, borderSize: w },
      point: { color: c, borderColor: c, activeColor: c, activeBorderColor: c } };
  }
  function pointsOf(overlay) {
    return (overlay.points || []).filter(function (p) { return p.timestamp !== undefined && p.value !== undefined; })
      .map(function (p) { return { timeUs: Math.round(p.timestamp) * 1000, price: toPrice(p.value) }; });
  }
  function enginePoints(points) {
    return points.map(function (p) { return { timestamp: Math.round(p.timeUs / 1000), value: p.price / series.scale }; });
  }
  function drawingOf(overlay) {
    var base = drawings[overlay.id] || { id: overlay.id, name: overlay.name };
    var d = { id: base.id, name: base.name, points: pointsOf(overlay) };
    if (base.text !== undefined) d.text = base.text;
    if (base.color !== undefined) d.color = base.color;
    if (base.width !== undefined) d.width = base.width;
    if (base.locked) d.locked = true;
    if (base.hidden) d.hidden = true;
    return d;
  }
  function reportDrawings() {
    var list = drawingOrder.map(function (id) {
      var o = chart.getOverlayById(id);
      return o ? drawingOf(o) : drawings[id];
    });
    var m = { symbol: series.symbol, drawings: list };
    if (placing) m.tool = placing;
    action('drawings', m);
  }
  var dragFrom = null;
  function overlayHandlers() {
    return {
      onDrawEnd: function (e) {
        var d = drawingOf(e.overlay);
        drawings[d.id] = d;
        placing = null;
        reportDrawings();
        return false;
      },
      onSelected: function (e) {
        selectedId = e.overlay.id;
        action('drawing_selected', { symbol: series.symbol, id: e.overlay.id });
        return false;
      },
      onDeselected: function () {
        selectedId = null;
        action('drawing_selected', { symbol: series.symbol, id: null });
        return false;
      },
      onPressedMoveStart: function (e) {
        var d = drawings[e.overlay.id];
        if (d && d.locked) { action('drawing_locked', { symbol: series.symbol, id: d.id }); return false; }
        dragFrom = pointsOf(e.overlay);
        action('drawing_drag', { symbol: series.symbol, dragging: true });
        return false;
      },
      onPressedMoveEnd: function (e) {
        var to = pointsOf(e.overlay);
        action('drawing_drag', { symbol: series.symbol, dragging: false });
        if (dragFrom && dragFrom.length && to.length)
          action('drawing_moved', { symbol: series.symbol, id: e.overlay.id, from: dragFrom, to: to });
        drawings[e.overlay.id] = drawingOf(e.overlay);
        dragFrom = null;
        reportDrawings();
        return false;
      },
      onRightClick: function (e) {
        action('context_menu', { x: e.x || 0, y: e.y || 0 });
        return true;
      }
    };
  }
  function addOverlay(d) {
    var spec = { id: d.id, name: d.name, groupId: 'drawings', lock: !!d.locked,
      visible: !d.hidden && !drawingsHidden, styles: overlayStyles(d),
      mode: magnet ? 'weak_magnet' : 'normal',
      extendData: { text: d.text || '' }, points: enginePoints(d.points) };
    var h = overlayHandlers();
    for (var k in h) spec[k] = h[k];
    chart.createOverlay(spec);
  }
  function setDrawings(list) {
    chart.removeOverlay({ groupId: 'drawings' });
    drawings = {}; drawingOrder = [];
    list.forEach(function (d) { drawings[d.id] = d; drawingOrder.push(d.id); addOverlay(d); });
  }
  function applyDrawing(d) {
    if (!drawings[d.id]) return;
    var merged = drawingOf(chart.getOverlayById(d.id) || { id: d.id, name: d.name, points: [] });
    merged.text = d.text !== undefined ? d.text : merged.text;
    if (d.color !== undefined) merged.color = d.color; else delete merged.color;
    if (d.width !== undefined) merged.width = d.width; else delete merged.width;
    merged.locked = !!d.locked; merged.hidden = !!d.hidden;
    drawings[d.id] = merged;
    chart.overrideOverlay({ id: d.id, lock: merged.locked, visible: !merged.hidden && !drawingsHidden,
      styles: overlayStyles(merged), extendData: { text: merged.text || '' } });
  }
  function startDrawing(name, text) {
    if (drawingsHidden) { drawingsHidden = false; showAllDrawings(); }
    var id = 'd' + Date.now().toString(36) + '-' + (nextDrawing++);
    var d = { id: id, name: name, points: [] };
    if (text !== undefined) d.text = text;
    drawings[id] = d; drawingOrder.push(id);
    placing = name;
    addOverlay(d);
  }
  function showAllDrawings() {
    drawingOrder.forEach(function (id) {
      chart.overrideOverlay({ id: id, visible: !drawingsHidden && !(drawings[id] && drawings[id].hidden) });
    });
  }
  function deleteSelected() {
    var id = null;
    drawingOrder.forEach(function (d) { var o = chart.getOverlayById(d); if (o && o.currentStep === -1 && selectedId === d) id = d; });
    if (!id) return;
    var d = drawingOf(chart.getOverlayById(id));
    action('drawing_deleted', { symbol: series.symbol, drawing: d });
    chart.removeOverlay({ id: id });
    delete drawings[id];
    drawingOrder = drawingOrder.filter(function (x) { return x !== id; });
    reportDrawings();
  }
  var selectedId = null;

  // ---- indicators ----
  function defaultPrecision(form) {
    if (form.precision !== null && form.precision !== undefined) return form.precision;
    if (form.name === 'QK_VOLUMES' || form.name === 'QK_OBV') return 0;
    return form.overPrice || form.name === 'ATR' || form.name === 'QK_AO' || form.name === 'QK_MACD' ? series.digits : 2;
  }
  function plotColour(plot) { return plot.color || indicatorColour(plot.slot); }

  kc.registerIndicator({
    name: 'qkGeneric', shortName: '', calcParams: [], figures: [],
    calc: function () { return []; }
  });
  // One engine indicator per instance id: the engine keeps one indicator of a
  // name per pane, and two instances of a type may share the price pane.
  var registered = {};
  function engineNameFor(form) {
    var type = form.name, name = 'qk:' + (form.id || form.name);
    if (window.qkIndicators.types.indexOf(type) < 0) return 'qkGeneric';
    if (registered[name]) return name;
    registered[name] = true;
    kc.registerIndicator({
      name: name, shortName: type, calcParams: [], figures: [], precision: 2,
      calc: function (dataList, indicator) {
        var f = indicator.extendData;
        if (!f || !f.calcParams) return dataList.map(function () { return {}; });
        return rowsOf(window.qkIndicators.columns(type, f.calcParams, dataList), dataList.length);
      },
      draw: function (p) { drawIndicator(p); return true; }
    });
    return name;
  }

  // An instance's values as the engine keeps them: one row per bar, keyed by
  // plot id. The engine reads them only by bar index (the bars it shows, the
  // crosshair's and the newest), so a row is made from the formula's lines
  // when first read: making all of them at once, on a long series, cost more
  // than the formula. The lines themselves stay under "qkColumns".
  function rowsOf(columns, length) {
    var keys = Object.keys(columns || {}), made = new Array(length);
    made.qkColumns = columns || {};
    function row(i) {
      var r = {};
      for (var j = 0; j < keys.length; j++) {
        var v = valueIn(columns[keys[j]], i);
        if (v !== undefined) r[keys[j]] = v;
      }
      return r;
    }
    return new Proxy(made, {
      get: function (target, key) {
        if (typeof key === 'string') {
          var c = key.charCodeAt(0);
          if (c >= 48 && c <= 57) {
            var i = +key;
            if (!(i < length)) return undefined;
            return target[i] || (target[i] = row(i));
          }
        }
        return target[key];
      }
    });
  }
  // The value of a line at bar i, or undefined: a plain line has null, a
  // typed one NaN, where a value is not defined.
  function valueIn(line, i) {
    if (!line) return undefined;
    var v = line[i];
    if (Array.isArray(line)) return v === null ? undefined : v;
    return v !== v ? undefined : v;
  }
  function valueAt(result, i, key) {
    if (result && result.qkColumns) return valueIn(result.qkColumns[key], i);
    var r = result && result[i];
    return r ? r[key] : undefined;
  }
  function hasValues(result) {
    if (result && result.qkColumns) {
      var cols = result.qkColumns;
      for (var k in cols)
        for (var i = 0; i < cols[k].length; i++) if (valueIn(cols[k], i) !== undefined) return true;
      return false;
    }
    return (result || []).some(function (r) { return r && Object.keys(r).length; });
  }

  function figuresOf(form) {
    return (form.plots || []).map(function (pl) {
      return { key: pl.id, title: '', type: pl.kind === 'histogram' ? 'bar' : 'line' };
    });
  }

  // Draws lines, histograms, dots, fills and levels of one instance.
  function drawIndicator(p) {
    var ctx = p.ctx, ind = p.indicator, form = ind.extendData, result = ind.result || [];
    if (!form || !form.plots || !visibleOnTimeframe(form)) return;
    var from = p.visibleRange.from, to = p.visibleRange.to;
    var x = function (i) { return p.xAxis.convertToPixel(i); };
    var y = function (v) { return p.yAxis.convertToPixel(v); };
    ctx.save();
    (form.fills || []).forEach(function (fill) {
      if (!fill.on) return;
      var pair = fill.id === 'cloud' ? ['senkouA', 'senkouB'] : ['upper', 'lower'];
      var upFill = withOpacity(fill.color || indicatorColour(0), fill.opacity);
      var downFill = withOpacity(fill.colorDown || indicatorColour(1), fill.opacity);
      for (var i = from; i < to - 1; i++) {
        var a0 = valueAt(result, i, pair[0]), b0 = valueAt(result, i + 1, pair[0]);
        var a1 = valueAt(result, i, pair[1]), b1 = valueAt(result, i + 1, pair[1]);
        if (a0 === undefined || b0 === undefined || a1 === undefined || b1 === undefined) continue;
        var down = fill.id === 'cloud' && a0 < a1;
        ctx.fillStyle = down ? downFill : upFill;
        ctx.beginPath();
        ctx.moveTo(x(i), y(a0)); ctx.lineTo(x(i + 1), y(b0));
        ctx.lineTo(x(i + 1), y(b1)); ctx.lineTo(x(i), y(a1));
        ctx.closePath(); ctx.fill();
      }
    });
    if (form.levels) {
      ctx.strokeStyle = withOpacity(role('textSecondary', '#888888ff'), 0.6);
      ctx.setLineDash([4, 4]); ctx.lineWidth = 1;
      form.levels.forEach(function (lv) {
        var yy = Math.round(y(lv)) + 0.5;
        ctx.beginPath(); ctx.moveTo(0, yy); ctx.lineTo(p.bounding.width, yy); ctx.stroke();
      });
      ctx.setLineDash([]);
    }
    var half = Math.max(1, p.barSpace.gapBar / 2);
    form.plots.forEach(function (pl) {
      var colour = withOpacity(plotColour(pl), pl.opacity);
      var down = withOpacity(pl.colorDown || plotColour(pl), pl.opacity);
      if (pl.kind === 'histogram') {
        var zero = y(0);
        for (var i = from; i < to; i++) {
          var hv = valueAt(result, i, pl.id);
          if (hv === undefined) continue;
          var prev = i > 0 ? valueAt(result, i - 1, pl.id) : undefined;
          var falling = pl.id === 'volume' ? p.kLineDataList[i] && i > 0 && p.kLineDataList[i].close < p.kLineDataList[i - 1].close
            : prev !== undefined && hv < prev;
          ctx.fillStyle = falling ? down : colour;
          var base = pl.id === 'volume' ? y(0) : zero, top = y(hv);
          ctx.fillRect(x(i) - half, Math.min(base, top), half * 2, Math.max(1, Math.abs(base - top)));
        }
        return;
      }
      if (pl.kind === 'dots') {
        ctx.fillStyle = colour;
        for (var j = from; j < to; j++) {
          var dv = valueAt(result, j, pl.id);
          if (dv === undefined) continue;
          var off = pl.role === 'fractalUp' ? -6 : (pl.role === 'fractalDown' ? 6 : 0);
          ctx.beginPath(); ctx.arc(x(j), y(dv) + off, Math.max(1.5, pl.width), 0, Math.PI * 2); ctx.fill();
        }
        return;
      }
      ctx.strokeStyle = colour; ctx.lineWidth = pl.width || 1;
      ctx.setLineDash(pl.style === 'dashed' ? [6, 4] : (pl.style === 'dotted' ? [1, 3] : []));
      ctx.beginPath();
      var open = false;
      for (var k = from; k < to; k++) {
        var v = valueAt(result, k, pl.id);
        if (v === undefined) { open = false; continue; }
        if (open) ctx.lineTo(x(k), y(v)); else { ctx.moveTo(x(k), y(v)); open = true; }
      }
      ctx.stroke();
      ctx.setLineDash([]);
    });
    ctx.restore();
    if (result.length && bars.length && !hasValues(result)) {
      var need = window.qkIndicators.needs(form.name, form.calcParams || []);
      var text = need === 1 ? (labels.needsCandlesOne || 'Needs 1 candle')
        : (labels.needsCandles || 'Needs {count} candles').split('{count}').join(String(need));
      ctx.fillStyle = role('textSecondary', '#888888ff');
      ctx.font = '12px ' + numberFont();
      ctx.fillText(text, 8, p.bounding.height / 2);
    }
  }

  function visibleOnTimeframe(form) {
    return !form.timeframes || !series.timeframe || form.timeframes.indexOf(series.timeframe) >= 0;
  }

  function findIndicator(id, name) {
    for (var i = 0; i < indicators.length; i++) {
      var f = indicators[i].form;
      if (id !== undefined ? (f.id || f.name) === id : f.name === name) return i;
    }
    return -1;
  }

  function addIndicator(form) {
    var id = form.id || form.name;
    if (findIndicator(id) >= 0) { updateIndicator(form); return; }
    var create = { name: engineNameFor(form), calcParams: form.calcParams || [],
      figures: figuresOf(form), extendData: form, precision: defaultPrecision(form) };
    var paneId = form.overPrice ? 'candle_pane' : 'qk_' + id.replace(/[^A-Za-z0-9_]/g, '_');
    if (form.overPrice) chart.createIndicator(create, true, { id: 'candle_pane' });
    else chart.createIndicator(create, false, { id: paneId, height: INDICATOR_PANE_HEIGHT });
    indicators.push({ form: form, paneId: paneId, engineName: create.name, visible: true });
    fitPanes();
    scheduleReadout();
  }
  function updateIndicator(form) {
    var i = findIndicator(form.id || form.name);
    if (i < 0) return;
    var entry = indicators[i];
    entry.form = form;
    chart.overrideIndicator({ name: entry.engineName, calcParams: (form.calcParams || []).slice(),
      figures: figuresOf(form), extendData: form, precision: defaultPrecision(form),
      visible: entry.visible && visibleOnTimeframe(form) }, entry.paneId);
    scheduleReadout();
  }
  function removeIndicator(id, name) {
    var i = findIndicator(id, name);
    if (i < 0) return;
    var entry = indicators[i];
    indicators.splice(i, 1);
    chart.removeIndicator(entry.paneId, entry.engineName);
    fitPanes();
    scheduleReadout();
  }

  // ---- panes: the price pane keeps its room, indicator panes give way ----
  var PRICE_PANE_MIN = 120, INDICATOR_PANE_HEIGHT = 90;
  function fitPanes() {
    if (!chart) return;
    var own = indicators.filter(function (e) { return e.paneId !== 'candle_pane'; })
      .map(function (e) { return e.paneId; })
      .filter(function (id, i, all) { return all.indexOf(id) === i; });
    if (!own.length) return;
    var axis = chart.getSize('x_axis_pane');
    var avail = el.clientHeight - (axis ? axis.height : 0) - own.length;
    var room = Math.max(0, avail - Math.min(PRICE_PANE_MIN, Math.max(0, avail)));
    var each = Math.min(INDICATOR_PANE_HEIGHT, Math.floor(room / own.length));
    own.forEach(function (id) { chart.setPaneOptions({ id: id, height: each, minHeight: Math.min(30, each) }); });
  }

  // ---- readout: the values under the crosshair, else of the newest bar ----
  function scheduleReadout() {
    if (readoutPending) return;
    readoutPending = true;
    requestAnimationFrame(function () { readoutPending = false; sendReadout(); });
  }
  // With the pointer gone the readout is the newest bar's again; the engine
  // reports no crosshair change when the pointer leaves.
  function followLiveBarOnLeave() {
    el.addEventListener('mouseleave', function () {
      if (crosshairIndex === null) return;
      crosshairIndex = null;
      scheduleReadout();
    });
  }
  function sendReadout() {
    if (!chart) return;
    var list = chart.getDataList();
    var idx = crosshairIndex !== null && crosshairIndex < list.length ? crosshairIndex : list.length - 1;
    var chips = {};
    indicators.forEach(function (entry) {
      var form = entry.form, id = form.id || form.name;
      if (!form.plots) return;
      var inst = chart.getIndicatorByPaneId(entry.paneId, entry.engineName);
      var result = inst && inst.result || [];
      var decimals = defaultPrecision(form), values = [];
      form.plots.forEach(function (pl) {
        var v = idx >= 0 ? valueAt(result, idx, pl.id) : undefined;
        if (v === undefined && pl.kind === 'dots' && pl.role) {
          for (var k = idx; k >= 0 && v === undefined; k--) v = valueAt(result, k, pl.id);
        }
        values.push([plotColour(pl), v === undefined ? '' : fmt(v, decimals)]);
      });
      // The instance's label, as the indicator list names it ("RSI 21").
      chips[id] = { label: window.qkIndicators.label(form.name, form.calcParams),
        color: plotColour(form.plots[0] || { slot: 0 }), values: values };
    });
    var m = { chips: chips, crosshair: crosshairIndex !== null };
    if (idx >= 0 && list[idx]) {
      var b = list[idx];
      m.bar = { o: fmt(b.open, series.digits), h: fmt(b.high, series.digits), l: fmt(b.low, series.digits), c: fmt(b.close, series.digits) };
    }
    action('readout', m);
  }

  // ---- the engine ----
  function styles() {
    var up = role('buy', '#30a46cff'), down = role('sell', '#e5484dff');
    var text = role('textSecondary', '#888888ff'), grid = withOpacity(role('divider', '#33333380'), 0.6);
    var family = numberFont();
    return {
      grid: { horizontal: { color: grid }, vertical: { color: grid } },
      candle: {
        type: viewStyle === 'bars' ? 'ohlc' : (viewStyle === 'line' ? 'area' : 'candle_solid'),
        bar: { upColor: up, downColor: down, noChangeColor: up, upBorderColor: up, downBorderColor: down,
          noChangeBorderColor: up, upWickColor: up, downWickColor: down, noChangeWickColor: up },
        area: { lineColor: role('accent', '#67aafdff') },
        priceMark: { last: { upColor: up, downColor: down, noChangeColor: up, text: { family: family } },
          high: { color: text, textFamily: family }, low: { color: text, textFamily: family } },
        tooltip: { showRule: infoBar ? 'none' : 'always', text: { color: text, family: family } }
      },
      indicator: { tooltip: { showRule: 'none' }, lastValueMark: { show: false } },
      xAxis: { axisLine: { color: grid }, tickLine: { color: grid }, tickText: { color: text, family: family } },
      yAxis: { axisLine: { color: grid }, tickLine: { color: grid }, tickText: { color: text, family: family } },
      separator: { color: grid },
      crosshair: { horizontal: { line: { color: text }, text: { family: family, backgroundColor: role('surfaceRaised', '#333333ff') } },
        vertical: { line: { color: text }, text: { family: family, backgroundColor: role('surfaceRaised', '#333333ff') } } }
    };
  }
  var viewStyle = 'candles', infoBar = false;
  // The engine writes a run of zeros after the point as a count in braces
  // ("0.0{3}60") on its scales, marks and crosshair labels once the run is
  // this long; no figure has that many decimals, so every one is written out.
  var NO_FOLD = 1000;

  function boot(engine) {
    if (engine !== 'klinechart' || !kc) { report({ t: 'ready', adapter: false }); return; }
    if (!chart) {
      chart = kc.init(el, { locale: 'en-US', styles: styles(), decimalFoldThreshold: NO_FOLD });
      chart.loadMore(function () {
        if (bars.length) action('need_older', { toUs: bars[0].us });
      });
      chart.subscribeAction('onCrosshairChange', function (c) {
        var i = c && c.kLineData ? c.dataIndex : null;
        crosshairIndex = i === undefined ? null : i;
        scheduleReadout();
      });
      chart.subscribeAction('onVisibleRangeChange', function (r) {
        var atLatest = !bars.length || r.to >= chart.getDataList().length;
        if (atLatest !== lastAtLatest) { lastAtLatest = atLatest; action('at_latest', { value: atLatest }); }
      });
      window.addEventListener('resize', function () { chart.resize(); fitPanes(); });
      followLiveBarOnLeave();
    }
    report({ t: 'ready', adapter: true });
  }
  var lastAtLatest = true;

  // Bars arrive as base64 of 6 × n little-endian doubles, column by column.
  // The text is decoded straight into the bytes of a Float64Array, and the
  // engine's bars are made from the typed array. Every two characters are
  // looked up at once (12 bits); on a little-endian machine 16 characters
  // make three 32-bit words of output, elsewhere (and for a tail) it goes a
  // byte at a time, through a DataView on a big-endian machine.
  var base64Chars = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var base64Values = (function () {
    var t = new Uint8Array(128);
    for (var i = 0; i < base64Chars.length; i++) t[base64Chars.charCodeAt(i)] = i;
    return t;
  })();
  var base64Pairs = (function () {  // two characters (7 bits each) to their 12 bits
    var t = new Uint16Array(16384);
    for (var a = 0; a < 64; a++)
      for (var b = 0; b < 64; b++) t[base64Chars.charCodeAt(a) << 7 | base64Chars.charCodeAt(b)] = a << 6 | b;
    return t;
  })();
  var littleEndian = new Uint8Array(new Float64Array([1]).buffer)[7] === 0x3f;
  function decodeBase64(text, bytes, from, at) {
    var t = base64Values, len = text.length, o = at || 0, i = from || 0;
    while (len > i && text.charCodeAt(len - 1) === 61) len--;  // '=' padding
    for (; i + 4 <= len; i += 4) {
      var v = t[text.charCodeAt(i)] << 18 | t[text.charCodeAt(i + 1)] << 12 |
        t[text.charCodeAt(i + 2)] << 6 | t[text.charCodeAt(i + 3)];
      bytes[o++] = v >> 16; bytes[o++] = (v >> 8) & 255; bytes[o++] = v & 255;
    }
    if (len - i >= 2) {
      var w = t[text.charCodeAt(i)] << 18 | t[text.charCodeAt(i + 1)] << 12 |
        (len - i > 2 ? t[text.charCodeAt(i + 2)] << 6 : 0);
      bytes[o++] = w >> 16;
      if (len - i > 2) bytes[o++] = (w >> 8) & 255;
    }
    return o;
  }
  // Decodes the whole 16-character groups of `text` into `words` (each
  // group is 96 bits, big-endian in the text, little-endian in the words);
  // the number of characters taken.
  function decodeBase64Words(text, words) {
    var T = base64Pairs, s = text, q = 0, end = text.length & ~15;
    for (var i = 0; i < end; i += 16) {
      var v0 = T[s.charCodeAt(i) << 7 | s.charCodeAt(i + 1)] << 12 | T[s.charCodeAt(i + 2) << 7 | s.charCodeAt(i + 3)];
      var v1 = T[s.charCodeAt(i + 4) << 7 | s.charCodeAt(i + 5)] << 12 | T[s.charCodeAt(i + 6) << 7 | s.charCodeAt(i + 7)];
      var v2 = T[s.charCodeAt(i + 8) << 7 | s.charCodeAt(i + 9)] << 12 | T[s.charCodeAt(i + 10) << 7 | s.charCodeAt(i + 11)];
      var v3 = T[s.charCodeAt(i + 12) << 7 | s.charCodeAt(i + 13)] << 12 | T[s.charCodeAt(i + 14) << 7 | s.charCodeAt(i + 15)];
      var x0 = v0 << 8 | v1 >>> 16, x1 = (v1 & 65535) << 16 | v2 >>> 8, x2 = (v2 & 255) << 24 | v3;
      words[q] = (x0 >>> 24) | (x0 >> 8 & 0xff00) | (x0 << 8 & 0xff0000) | (x0 << 24);
      words[q + 1] = (x1 >>> 24) | (x1 >> 8 & 0xff00) | (x1 << 8 & 0xff0000) | (x1 << 24);
      words[q + 2] = (x2 >>> 24) | (x2 >> 8 & 0xff00) | (x2 << 8 & 0xff0000) | (x2 << 24);
      q += 3;
    }
    return end;
  }
  // The decoded values live only while the bars are made from them: one
  // buffer serves every page up to kKeptValues values (a new buffer a page
  // would make the engine collect garbage after each load).
  var kKeptValues = 6 * 200000, keptValues = null;
  function decodeValues(data, count) {
    var values;
    if (count <= kKeptValues) {
      if (!keptValues || keptValues.length < count) keptValues = new Float64Array(Math.max(count, 6 * 10000));
      values = keptValues.length === count ? keptValues : keptValues.subarray(0, count);
    } else {
      values = new Float64Array(count);
    }
    var bytes = new Uint8Array(values.buffer, values.byteOffset, 8 * count);
    if (littleEndian) {
      var taken = decodeBase64Words(data, new Uint32Array(values.buffer, values.byteOffset, 2 * count));
      if (taken < data.length) decodeBase64(data, bytes, taken, taken / 4 * 3);
    } else {
      decodeBase64(data, bytes);
      var view = new DataView(values.buffer, values.byteOffset, 8 * count);
      for (var j = 0; j < count; j++) values[j] = view.getFloat64(8 * j, true);
    }
    return values;
  }
  // The decoder is compiled at boot, so the first page does not run it
  // unoptimised.
  (function () {
    var text = base64Chars + base64Chars + base64Chars + base64Chars, words = new Uint32Array(64);
    for (var k = 0; k < 3000; k++) decodeBase64Words(text, words);
  })();
  // The engine's bars of the series a full set replaces are filled again
  // with the new values instead of making new ones: writing a number into a
  // bar's field allocates nothing, so a new series of bars leaves no garbage
  // to collect. Only a set takes them (the engine starts afresh from its
  // list); a prepend makes new bars, since the series keeps its own.
  var spareBars = [];
  function decodeBars(data, n, reuse) {
    var values = decodeValues(data, 6 * n);
    var out = new Array(n), s = series.scale, spare = reuse || [], k = 0;
    for (var m = Math.min(n, spare.length); k < m; k++) {
      var b = spare[k], t = values[k];
      b.us = t; b.timestamp = Math.round(t / 1000); b.open = values[n + k] / s; b.high = values[2 * n + k] / s;
      b.low = values[3 * n + k] / s; b.close = values[4 * n + k] / s; b.volume = values[5 * n + k];
      out[k] = b;
    }
    for (; k < n; k++) {
      var us = values[k];
      out[k] = { us: us, timestamp: Math.round(us / 1000), open: values[n + k] / s, high: values[2 * n + k] / s,
        low: values[3 * n + k] / s, close: values[4 * n + k] / s, volume: values[5 * n + k] };
    }
    return out;
  }

  function afterFrame(fn) { requestAnimationFrame(function () { fn(); }); }

  // Marks of the last bars command's steps, for profiling: taken in,
  // decoded, in the engine, drawn.
  var barMarks = ['qk:bars:in', 'qk:bars:decoded', 'qk:bars:applied', 'qk:bars:drawn'];
  function markBars(step) { if (performance.mark) performance.mark(barMarks[step]); }

  function takeBars(cmd) {
    if (performance.clearMarks) barMarks.forEach(function (m) { performance.clearMarks(m); });
    markBars(0);
    var t0 = performance.now();
    var reuse = null;
    if (cmd.mode !== 'prepend') {
      reuse = bars.length ? bars : spareBars;
      spareBars = [];
    }
    var list = cmd.n > 0 ? decodeBars(cmd.data, cmd.n, reuse) : [];
    var decodeMs = performance.now() - t0;
    markBars(1);
    var ack = { t: 'ack', seq: cmd.seq, n: cmd.n, decodeMs: decodeMs };
    report(ack);
    var done = function () {
      markBars(2);
      afterFrame(function () { markBars(3); report({ t: 'drawn', seq: cmd.seq, n: cmd.n }); });
      if (lines.length) showLines(lines);
      scheduleReadout();
    };
    if (cmd.mode === 'prepend') {
      bars = list.concat(bars);
      chart.applyMoreData(list, true, done);
    } else {
      bars = list;
      chart.applyNewData(list, true, done);
    }
  }

  function liveUpdate(rows) {
    rows.forEach(function (r) {
      var s = series.scale;
      var b = { us: r[0], timestamp: Math.round(r[0] / 1000), open: r[1] / s, high: r[2] / s, low: r[3] / s, close: r[4] / s, volume: r[5] };
      if (bars.length && bars[bars.length - 1].us === b.us) bars[bars.length - 1] = b;
      else if (!bars.length || b.us > bars[bars.length - 1].us) bars.push(b);
      else {
        for (var i = bars.length - 1; i >= 0; i--) if (bars[i].us === b.us) { bars[i] = b; break; }
      }
      chart.updateData(b);
    });
    scheduleReadout();
  }

  function loadSeries(cmd) {
    series.symbol = cmd.symbol; series.timeframe = cmd.timeframe;
    series.digits = cmd.digits; series.scale = Math.pow(10, cmd.digits);
    if (bars.length) spareBars = bars;
    bars = [];
    chart.setPriceVolumePrecision(cmd.digits, 0);
    chart.applyNewData([], false);
    indicators.forEach(function (e) { updateIndicator(e.form); });
    // The header must not keep the previous series' values.
    crosshairIndex = null;
    scheduleReadout();
  }

  function setTheme(cmd) {
    theme = cmd;
    document.body.style.background = (cmd.colors && cmd.colors.bg) || 'transparent';
    chart.setStyles(styles());
    drawingOrder.forEach(function (id) { if (drawings[id]) chart.overrideOverlay({ id: id, styles: overlayStyles(drawings[id]) }); });
    if (lines.length) showLines(lines);
  }

  var handlers = {
    boot: function (c) { boot(c.engine); },
    load: loadSeries,
    bars: takeBars,
    update: function (c) { liveUpdate(c.bars); },
    theme: setTheme,
    labels: function (c) { labels = c.labels || {}; applyLabels(); },
    view: function (c) {
      viewStyle = c.style; magnet = !!c.magnet;
      chart.setStyles(styles());
      drawingOrder.forEach(function (id) { chart.overrideOverlay({ id: id, mode: magnet ? 'weak_magnet' : 'normal' }); });
    },
    info_bar: function (c) { infoBar = !!c.on; chart.setStyles(styles()); },
    left_inset: function (c) { el.style.left = Math.max(0, Number(c.px) || 0) + 'px'; chart.resize(); fitPanes(); },
    covers: function () { /* the page keeps no floating elements of its own */ },
    lines: function (c) { showLines(c.lines || []); },
    indicator: addIndicator,
    // Reported once drawn, so the program sends the next preview only then.
    indicator_update: function (c) {
      updateIndicator(c);
      var id = c.id || c.name;
      // The engine recomputes in promise callbacks and draws in the frame
      // they ask for; a task queued now runs after them, its frame after it.
      setTimeout(function () { afterFrame(function () { report({ t: 'drawn', indicator: id }); }); }, 0);
    },
    indicator_visible: function (c) {
      var i = findIndicator(c.id);
      if (i < 0) return;
      indicators[i].visible = !!c.visible;
      chart.overrideIndicator({ name: indicators[i].engineName, visible: !!c.visible }, indicators[i].paneId);
    },
    remove_indicator: function (c) { removeIndicator(c.id, c.name); },
    clear_indicators: function () { indicators.slice().forEach(function (e) { removeIndicator(e.form.id || e.form.name); }); },
    drawings: function (c) { setDrawings(c.drawings || []); },
    update_drawing: function (c) { applyDrawing(c.drawing); },
    move_drawing: function (c) {
      if (!drawings[c.id]) return;
      chart.overrideOverlay({ id: c.id, points: enginePoints(c.points) });
      drawings[c.id].points = c.points;
    },
    remove_drawing: function (c) {
      chart.removeOverlay({ id: c.id });
      delete drawings[c.id];
      drawingOrder = drawingOrder.filter(function (x) { return x !== c.id; });
    },
    clear_drawings: function () { setDrawings([]); },
    hide_drawings: function (c) { drawingsHidden = !!c.hidden; showAllDrawings(); },
    draw: function (c) { startDrawing(c.name, c.text); },
    copy_drawing: function (c) {
      var o = chart.getOverlayById(c.id);
      if (!o) return;
      var d = drawingOf(o), copy = JSON.parse(JSON.stringify(d));
      copy.id = 'd' + Date.now().toString(36) + '-' + (nextDrawing++);
      delete copy.locked;
      drawings[copy.id] = copy; drawingOrder.push(copy.id); addOverlay(copy);
      reportDrawings();
    },
    cancel_drawing: function () {
      if (!placing) return;
      var last = drawingOrder[drawingOrder.length - 1];
      var o = last && chart.getOverlayById(last);
      if (o && o.currentStep !== -1) {
        chart.removeOverlay({ id: last });
        delete drawings[last]; drawingOrder.pop();
      }
      placing = null;
    },
    cancel_drag: function () { dragFrom = null; },
    latest: function () { chart.scrollToRealTime(); }
  };

  // Keys typed while the page has the focus.
  document.addEventListener('keydown', function (e) {
    var k = e.key;
    if ((e.ctrlKey || e.metaKey) && (k === 'z' || k === 'y' || k === 'Z' || k === 'Y')) {
      action('history_key', { key: k.toLowerCase(), ctrl: e.ctrlKey, meta: e.metaKey, shift: e.shiftKey });
      e.preventDefault();
      return;
    }
    if ((k === 'Delete' || k === 'Backspace') && selectedId) { deleteSelected(); return; }
    if (!e.ctrlKey && !e.metaKey && !e.altKey && /^[A-Za-z]$/.test(k)) {
      action('key', { key: k });
      // Taken here: the view does not hand the same key on to the program too.
      e.preventDefault();
    }
  });
  el.addEventListener('pointerdown', function () { action('pointer_down', {}); });
  el.addEventListener('contextmenu', function (e) {
    e.preventDefault();
    var r = el.getBoundingClientRect();
    action('context_menu', { x: e.clientX - r.left, y: e.clientY - r.top });
  });

  window.qkChart = Object.freeze({
    receive: function (cmd) {
      if (!cmd || typeof cmd.t !== 'string') return;
      if (cmd.t !== 'boot' && !chart) return;
      var h = Object.prototype.hasOwnProperty.call(handlers, cmd.t) ? handlers[cmd.t] : null;
      if (h) h(cmd);
    },
    // What the page shows now, for the program's checks: pane heights and
    // scale texts, the boxes of the trade-line labels and their close marks,
    // the frames that drew a dragged line. Reads only.
    inspect: function () {
      if (!chart) return '{}';
      var panes = [{ id: 'candle_pane', height: (chart.getSize('candle_pane') || {}).height || 0 }];
      indicators.forEach(function (e) {
        if (e.paneId === 'candle_pane' || panes.some(function (p) { return p.id === e.paneId; })) return;
        panes.push({ id: e.paneId, height: (chart.getSize(e.paneId) || {}).height || 0 });
      });
      var boxes = [];
      lines.forEach(function (l) {
        var b = labelBoxes[l.id];
        if (!b) return;
        var box = { id: l.id, x: b.x, y: b.y, w: b.w, h: b.h };
        if (l.closable) box.mark = markOf(b);
        boxes.push(box);
      });
      // The texts of each pane's price scale, as the engine wrote them.
      panes.forEach(function (p) {
        var pane = chart.getDrawPaneById(p.id), axis = pane && pane.getAxisComponent();
        p.ticks = axis ? axis.getTicks().map(function (t) { return t.text; }) : [];
      });
      return JSON.stringify({ panes: panes, labels: boxes, dragFrames: dragFrames });
    }
  });

})();
