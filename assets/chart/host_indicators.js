// Indicator formulas of the chart page. Each type takes the engine's
// calcParams in the catalogue's calculation order and gives one array per
// plot id, null where a value is not defined yet.
(function () {
  'use strict';

  function nulls(n) { return new Array(n).fill(null); }

  // Price sources: median (h+l)/2, typical (h+l+c)/3, weighted (h+l+2c)/4.
  function source(bars, applyTo) {
    return bars.map(function (b) {
      switch (applyTo) {
        case 'open': return b.open;
        case 'high': return b.high;
        case 'low': return b.low;
        case 'median': return (b.high + b.low) / 2;
        case 'typical': return (b.high + b.low + b.close) / 3;
        case 'weighted': return (b.high + b.low + 2 * b.close) / 4;
        default: return b.close;
      }
    });
  }

  // SMA: mean of the last n values.
  function sma(xs, n) {
    var out = nulls(xs.length), sum = 0, count = 0, start = -1;
    for (var i = 0; i < xs.length; i++) {
      if (xs[i] === null) { sum = 0; count = 0; continue; }
      sum += xs[i]; count++;
      if (count > n) { sum -= xs[i - n]; count = n; }
      if (count === n) out[i] = sum / n;
    }
    return out;
  }

  // Recursive average v = prev + a(x - prev), seeded with the SMA of the
  // first n defined values. EMA a = 2/(n+1); SMMA and Wilder a = 1/n.
  function recursive(xs, n, a) {
    var out = nulls(xs.length), seen = 0, sum = 0, prev = null;
    for (var i = 0; i < xs.length; i++) {
      if (xs[i] === null) continue;
      if (prev === null) {
        sum += xs[i]; seen++;
        if (seen === n) { prev = sum / n; out[i] = prev; }
      } else {
        prev = prev + a * (xs[i] - prev);
        out[i] = prev;
      }
    }
    return out;
  }
  function ema(xs, n) { return recursive(xs, n, 2 / (n + 1)); }
  function smma(xs, n) { return recursive(xs, n, 1 / n); }

  // LWMA: weights 1..n, the newest value weighs n. The weighted sum slides
  // (W += n·x − S, S the plain sum of the window before) and is summed afresh
  // at the first full window after a gap and every n bars after it, so the
  // rounding of the sliding steps never builds up.
  function lwma(xs, n) {
    var out = nulls(xs.length), den = n * (n + 1) / 2, run = 0, w = 0, plain = 0;
    for (var i = 0; i < xs.length; i++) {
      if (xs[i] === null) { run = 0; continue; }
      if (++run < n) continue;
      if ((run - n) % n === 0) {
        w = 0; plain = 0;
        for (var k = 0; k < n; k++) { w += xs[i - k] * (n - k); plain += xs[i - k]; }
      } else {
        w = w + n * xs[i] - plain;
        plain = plain + xs[i] - xs[i - n];
      }
      out[i] = w / den;
    }
    return out;
  }

  function ma(xs, n, method) {
    switch (method) {
      case 'ema': return ema(xs, n);
      case 'smma': case 'wilder': return smma(xs, n);
      case 'lwma': return lwma(xs, n);
      default: return sma(xs, n);
    }
  }

  // A shift moves a line right by s bars (left for a negative s).
  function shifted(xs, s) {
    var out = nulls(xs.length);
    for (var i = 0; i < xs.length; i++) {
      var j = i - s;
      if (j >= 0 && j < xs.length) out[i] = xs[j];
    }
    return out;
  }

  // The highest (or lowest) of the n values ending at each index from n − 1
  // on, NaN before (a typed array: no boxed numbers for the GC): a sliding
  // window whose deque of candidate indices holds values in falling (or
  // rising) order, so each index goes in and out once.
  function windowExtreme(xs, n, highest) {
    var len = xs.length, out = new Float64Array(len).fill(NaN);
    if (n < 1 || len === 0) return out;
    var q = new Int32Array(len), head = 0, tail = 0;
    for (var i = 0; i < len; i++) {
      var x = xs[i];
      while (tail > head && (highest ? xs[q[tail - 1]] <= x : xs[q[tail - 1]] >= x)) tail--;
      q[tail++] = i;
      if (q[head] <= i - n) head++;
      if (i >= n - 1) out[i] = xs[q[head]];
    }
    return out;
  }
  function highestOf(xs, n) { return windowExtreme(xs, n, true); }
  function lowestOf(xs, n) { return windowExtreme(xs, n, false); }
  function column(bars, key) {
    var out = new Float64Array(bars.length);
    for (var i = 0; i < bars.length; i++) out[i] = bars[i][key];
    return out;
  }

  // Sums of the n terms ending at each index from `first` (n − 1 or later)
  // on: slid by the newest and the oldest term, summed afresh every n bars so
  // rounding cannot build up, and exactly 0 while every term is 0.
  function windowSums(terms, n, first) {
    var out = nulls(terms.length), sum = 0, nonzero = 0;
    for (var i = first; i < terms.length; i++) {
      if ((i - first) % n === 0) {
        sum = 0; nonzero = 0;
        for (var k = i - n + 1; k <= i; k++) { sum += terms[k]; if (terms[k] !== 0) nonzero++; }
      } else {
        sum = sum + terms[i] - terms[i - n];
        nonzero += (terms[i] !== 0 ? 1 : 0) - (terms[i - n] !== 0 ? 1 : 0);
      }
      out[i] = nonzero === 0 ? 0 : sum;
    }
    return out;
  }

  // Midpoint of the highest high and lowest low of the n bars ending at each
  // bar, NaN before the first full window (a typed column).
  function midRange(highs, lows, n) {
    var hh = highestOf(highs, n), ll = lowestOf(lows, n), out = new Float64Array(highs.length).fill(NaN);
    for (var i = Math.max(0, n - 1); i < highs.length; i++) out[i] = (hh[i] + ll[i]) / 2;
    return out;
  }
  // A typed column moved right by s bars (left for a negative s), NaN where
  // nothing moved in.
  function shiftedColumn(xs, s) {
    var len = xs.length, out = new Float64Array(len).fill(NaN);
    for (var i = Math.max(0, s), end = Math.min(len, len + s); i < end; i++) out[i] = xs[i - s];
    return out;
  }

  // True range: max(h - l, |h - c[-1]|, |l - c[-1]|); h - l on the first bar.
  function trueRange(bars) {
    return bars.map(function (b, i) {
      if (i === 0) return b.high - b.low;
      var pc = bars[i - 1].close;
      return Math.max(b.high - b.low, Math.abs(b.high - pc), Math.abs(b.low - pc));
    });
  }

  // Population standard deviation of the last n values about their mean:
  // Σ(x − m)² = Σd² − 2(m − c)Σd + n(m − c)² with d = x − c, the sums of d and
  // d² sliding and taken afresh every n bars about a new pivot c (the newest
  // value then), so nothing large cancels and no rounding builds up.
  function deviation(xs, n, means) {
    var out = nulls(xs.length), c = 0, d1 = 0, d2 = 0, first = -1;
    for (var i = n - 1; i < xs.length; i++) {
      if (means[i] === null) { first = -1; continue; }
      if (first < 0 || (i - first) % n === 0) {
        if (first < 0) first = i;
        c = xs[i]; d1 = 0; d2 = 0;
        for (var k = i - n + 1; k <= i; k++) { var d = xs[k] - c; d1 += d; d2 += d * d; }
      } else {
        var a = xs[i] - c, b = xs[i - n] - c;
        d1 = d1 + a - b;
        d2 = d2 + a * a - b * b;
      }
      var e = means[i] - c, s = d2 - 2 * e * d1 + n * e * e;
      out[i] = Math.sqrt(s > 0 ? s / n : 0);
    }
    return out;
  }

  var formulas = {
    QK_MA: function (bars, p) { return { ma: shifted(ma(source(bars, p[3]), p[0], p[2]), p[1]) }; },
    QK_EMA: function (bars, p) { return { ma: shifted(ma(source(bars, p[3]), p[0], p[2]), p[1]) }; },

    // Base = SMA(n); upper/lower = base ± k × population deviation.
    QK_BOLL: function (bars, p) {
      var xs = source(bars, p[3]), base = sma(xs, p[0]), sd = deviation(xs, p[0], base);
      var up = base.map(function (b, i) { return b === null ? null : b + p[2] * sd[i]; });
      var lo = base.map(function (b, i) { return b === null ? null : b - p[2] * sd[i]; });
      return { base: shifted(base, p[1]), upper: shifted(up, p[1]), lower: shifted(lo, p[1]) };
    },

    // calcParams: period, deviationPct, method, shift, applyTo.
    // Upper/lower = MA × (1 ± pct/100).
    ENVELOPES: function (bars, p) {
      var base = ma(source(bars, p[4]), p[0], p[2]);
      return {
        upper: shifted(base.map(function (b) { return b === null ? null : b * (1 + p[1] / 100); }), p[3]),
        lower: shifted(base.map(function (b) { return b === null ? null : b * (1 - p[1] / 100); }), p[3])
      };
    },

    // Tenkan, kijun, senkou B = midpoints of their periods' high-low range;
    // senkou A = (tenkan + kijun)/2; both spans lead by kijun bars; chikou is
    // the close kijun bars back.
    // Typed columns throughout: on a long series this is the formula of the
    // live preview, and boxed numbers in plain arrays cost more than the sums.
    ICHIMOKU: function (bars, p) {
      // Read in one pass by name: a load by a key that varies is slow.
      var len = bars.length, highs = new Float64Array(len), lows = new Float64Array(len), closes = new Float64Array(len);
      for (var j = 0; j < len; j++) {
        var bar = bars[j];
        highs[j] = bar.high; lows[j] = bar.low; closes[j] = bar.close;
      }
      var t = midRange(highs, lows, p[0]), k = midRange(highs, lows, p[1]), b = midRange(highs, lows, p[2]);
      var a = new Float64Array(bars.length);
      for (var i = 0; i < a.length; i++) a[i] = (t[i] + k[i]) / 2;  // NaN where either is
      return {
        tenkan: t, kijun: k, senkouA: shiftedColumn(a, p[1]), senkouB: shiftedColumn(b, p[1]),
        chikou: shiftedColumn(closes, -p[1])
      };
    },

    // Wilder's parabolic SAR: sar += af × (ep − sar), af from step by step to
    // maximum on each new extreme; clamped by the two previous bars'
    // lows (rising) or highs (falling); a cross flips to the extreme.
    QK_SAR: function (bars, p) {
      var step = p[0], max = p[1], out = nulls(bars.length);
      if (bars.length < 2) return { sar: out };
      var up = bars[1].close >= bars[0].close;
      var sar = up ? bars[0].low : bars[0].high, ep = up ? bars[0].high : bars[0].low, af = step;
      for (var i = 1; i < bars.length; i++) {
        var b = bars[i];
        sar = sar + af * (ep - sar);
        if (up) {
          sar = Math.min(sar, bars[i - 1].low, i > 1 ? bars[i - 2].low : bars[i - 1].low);
          if (b.low < sar) { up = false; sar = ep; ep = b.low; af = step; }
          else if (b.high > ep) { ep = b.high; af = Math.min(af + step, max); }
        } else {
          sar = Math.max(sar, bars[i - 1].high, i > 1 ? bars[i - 2].high : bars[i - 1].high);
          if (b.high > sar) { up = true; sar = ep; ep = b.high; af = step; }
          else if (b.low < ep) { ep = b.low; af = Math.min(af + step, max); }
        }
        out[i] = sar;
      }
      return { sar: out };
    },

    // +DM = up move when above the down move and positive; −DM likewise.
    // TR, ±DM smoothed by a = 2/(n+1) ("exponential") or 1/n ("wilder"),
    // seeded with their SMA from bar 1; ±DI = 100 × DM/TR;
    // DX = 100 × |+DI − −DI| / (+DI + −DI); ADX = DX smoothed the same way.
    QK_ADX: function (bars, p) {
      var n = p[0], a = p[1] === 'wilder' ? 1 / n : 2 / (n + 1);
      var tr = trueRange(bars), pdm = [null], mdm = [null];
      tr[0] = null;
      for (var i = 1; i < bars.length; i++) {
        var upMove = bars[i].high - bars[i - 1].high, downMove = bars[i - 1].low - bars[i].low;
        pdm.push(upMove > downMove && upMove > 0 ? upMove : 0);
        mdm.push(downMove > upMove && downMove > 0 ? downMove : 0);
      }
      var str = recursive(tr, n, a), sp = recursive(pdm, n, a), sm = recursive(mdm, n, a);
      var pdi = str.map(function (t, i) { return t === null ? null : (t === 0 ? 0 : 100 * sp[i] / t); });
      var mdi = str.map(function (t, i) { return t === null ? null : (t === 0 ? 0 : 100 * sm[i] / t); });
      var dx = pdi.map(function (x, i) {
        if (x === null) return null;
        var s = x + mdi[i];
        return s === 0 ? 0 : 100 * Math.abs(x - mdi[i]) / s;
      });
      return { adx: recursive(dx, n, a), pdi: pdi, mdi: mdi };
    },

    // Wilder's RSI: average gain and loss seeded with their SMA over the first
    // n changes, then a = 1/n; RSI = 100 − 100/(1 + gain/loss).
    QK_RSI: function (bars, p) {
      var xs = source(bars, p[1]), n = p[0], g = [null], l = [null];
      for (var i = 1; i < xs.length; i++) {
        var d = xs[i] - xs[i - 1];
        g.push(d > 0 ? d : 0); l.push(d < 0 ? -d : 0);
      }
      var ag = smma(g, n), al = smma(l, n);
      return {
        rsi: ag.map(function (x, i) {
          if (x === null) return null;
          if (al[i] === 0) return x === 0 ? 50 : 100;
          return 100 - 100 / (1 + x / al[i]);
        })
      };
    },

    // MACD = EMA(fast) − EMA(slow); signal = SMA or EMA of MACD.
    QK_MACD: function (bars, p) {
      var xs = source(bars, p[3]), f = ema(xs, p[0]), s = ema(xs, p[1]);
      var m = f.map(function (x, i) { return x === null || s[i] === null ? null : x - s[i]; });
      return { macd: m, signal: p[4] === 'ema' ? ema(m, p[2]) : sma(m, p[2]) };
    },

    // calcParams: kPeriod, slowing, dPeriod, method, priceField.
    // %K = 100 × Σ(close − LL) / Σ(HH − LL) over `slowing` bars, HH/LL over
    // kPeriod of highs/lows ("lowhigh") or closes ("closeclose");
    // %D = MA(%K, dPeriod, method).
    STOCH: function (bars, p) {
      var kp = p[0], slow = p[1], closes = bars.map(function (b) { return b.close; });
      var hs = p[4] === 'closeclose' ? closes : bars.map(function (b) { return b.high; });
      var ls = p[4] === 'closeclose' ? closes : bars.map(function (b) { return b.low; });
      var num = nulls(bars.length), den = nulls(bars.length), k = nulls(bars.length);
      var hh = highestOf(hs, kp), ll = lowestOf(ls, kp);
      for (var i = kp - 1; i < bars.length; i++) {
        num[i] = closes[i] - ll[i]; den[i] = hh[i] - ll[i];
      }
      var first = kp + slow - 2, sn = windowSums(num, slow, first), sd = windowSums(den, slow, first);
      for (i = first; i < bars.length; i++) k[i] = sd[i] === 0 ? 50 : 100 * sn[i] / sd[i];
      return { k: k, d: ma(k, p[2], p[3]) };
    },

    // CCI = (x − SMA) / (0.015 × mean absolute deviation about the SMA).
    QK_CCI: function (bars, p) {
      var xs = source(bars, p[1]), n = p[0], m = sma(xs, n), out = nulls(xs.length);
      for (var i = n - 1; i < xs.length; i++) {
        var md = 0;
        for (var k = i - n + 1; k <= i; k++) md += Math.abs(xs[k] - m[i]);
        md /= n;
        out[i] = md === 0 ? 0 : (xs[i] - m[i]) / (0.015 * md);
      }
      return { cci: out };
    },

    // "ratio": 100 × x / x[n bars back]; "difference": x − x[n bars back].
    QK_MOMENTUM: function (bars, p) {
      var xs = source(bars, p[1]), n = p[0], out = nulls(xs.length);
      for (var i = n; i < xs.length; i++)
        out[i] = p[2] === 'difference' ? xs[i] - xs[i - n] : (xs[i - n] === 0 ? null : 100 * xs[i] / xs[i - n]);
      return { mtm: out };
    },

    // %R = −100 × (HH − close) / (HH − LL) over n bars, from 0 to −100.
    QK_WPR: function (bars, p) {
      var n = p[0], out = nulls(bars.length);
      var hs = highestOf(column(bars, 'high'), n), ls = lowestOf(column(bars, 'low'), n);
      for (var i = n - 1; i < bars.length; i++) {
        var hh = hs[i], ll = ls[i];
        out[i] = hh === ll ? -50 : -100 * (hh - bars[i].close) / (hh - ll);
      }
      return { wpr: out };
    },

    // ATR = the chosen average of the true range.
    ATR: function (bars, p) { return { atr: ma(trueRange(bars), p[0], p[1]) }; },

    // OBV starts at 0 and adds the volume on a higher close, subtracts it on
    // a lower one.
    QK_OBV: function (bars) {
      var out = [], v = 0;
      for (var i = 0; i < bars.length; i++) {
        if (i > 0 && bars[i].close > bars[i - 1].close) v += bars[i].volume;
        else if (i > 0 && bars[i].close < bars[i - 1].close) v -= bars[i].volume;
        out.push(v);
      }
      return { obv: out };
    },

    // Money flow = typical × volume, positive when the typical price rose;
    // MFI = 100 − 100/(1 + Σpositive/Σnegative) over n bars.
    MFI: function (bars, p) {
      var n = p[0], tp = source(bars, 'typical'), out = nulls(bars.length);
      var up = new Array(bars.length).fill(0), down = new Array(bars.length).fill(0);
      for (var k = 1; k < bars.length; k++) {
        var mf = tp[k] * bars[k].volume;
        if (tp[k] > tp[k - 1]) up[k] = mf; else if (tp[k] < tp[k - 1]) down[k] = mf;
      }
      var ps = windowSums(up, n, n), ns = windowSums(down, n, n);
      for (var i = n; i < bars.length; i++) {
        var pos = ps[i], neg = ns[i];
        out[i] = neg === 0 ? (pos === 0 ? 50 : 100) : 100 - 100 / (1 + pos / neg);
      }
      return { mfi: out };
    },

    // AO = SMA(median, 5) − SMA(median, 34).
    QK_AO: function (bars) {
      var m = source(bars, 'median'), f = sma(m, 5), s = sma(m, 34);
      return { ao: f.map(function (x, i) { return x === null || s[i] === null ? null : x - s[i]; }) };
    },

    // A bar whose high is above the highs of the two bars on each side is an
    // up fractal (its high); lows likewise for a down fractal.
    FRACTALS: function (bars) {
      var up = nulls(bars.length), down = nulls(bars.length);
      for (var i = 2; i + 2 < bars.length; i++) {
        var h = bars[i].high, l = bars[i].low, isUp = true, isDown = true;
        for (var k = i - 2; k <= i + 2; k++) {
          if (k === i) continue;
          if (bars[k].high >= h) isUp = false;
          if (bars[k].low <= l) isDown = false;
        }
        if (isUp) up[i] = h;
        if (isDown) down[i] = l;
      }
      return { up: up, down: down };
    },

    // Jaw, teeth, lips: MA(applyTo, period, method), each shifted right.
    ALLIGATOR: function (bars, p) {
      var xs = source(bars, p[7]);
      return {
        jaw: shifted(ma(xs, p[0], p[6]), p[1]),
        teeth: shifted(ma(xs, p[2], p[6]), p[3]),
        lips: shifted(ma(xs, p[4], p[6]), p[5])
      };
    },

    QK_VOLUMES: function (bars) { return { volume: bars.map(function (b) { return b.volume; }) }; }
  };

  // The bars an instance needs before its first value.
  function needs(type, p) {
    switch (type) {
      case 'QK_MA': case 'QK_EMA': case 'QK_BOLL': case 'ENVELOPES': case 'ATR': return p[0];
      case 'ICHIMOKU': return Math.max(p[0], p[1], p[2]);
      case 'QK_ADX': return 2 * p[0];
      case 'QK_RSI': case 'QK_MOMENTUM': case 'MFI': return p[0] + 1;
      case 'QK_MACD': return p[1] + p[2] - 1;
      case 'STOCH': return p[0] + p[1] + p[2] - 2;
      case 'QK_CCI': case 'QK_WPR': return p[0];
      case 'QK_AO': return 34;
      case 'FRACTALS': return 5;
      case 'ALLIGATOR': return Math.max(p[0], p[2], p[4]);
      case 'QK_SAR': return 2;
      default: return 1;
    }
  }

  // A typed column (NaN where a value is not defined) as a plain one with null.
  function plain(xs) {
    if (Array.isArray(xs)) return xs;
    var out = new Array(xs.length);
    for (var i = 0; i < xs.length; i++) out[i] = xs[i] === xs[i] ? xs[i] : null;
    return out;
  }

  // An instance's label: the type's short name, then the values of its
  // label inputs (by their places among the calcParams) joined by ", ".
  var labelInputs = {
    QK_MA: ['MA', [0]], QK_EMA: ['EMA', [0]], QK_BOLL: ['BOLL', [0, 2]], ENVELOPES: ['Envelopes', [0, 1]],
    ICHIMOKU: ['Ichimoku', [0, 1, 2]], QK_SAR: ['SAR', [0, 1]], QK_ADX: ['ADX', [0]], QK_RSI: ['RSI', [0]],
    QK_MACD: ['MACD', [0, 1, 2]], STOCH: ['Stochastic', [0, 2, 1]], QK_CCI: ['CCI', [0]],
    QK_MOMENTUM: ['Momentum', [0]], QK_WPR: ['Williams %R', [0]], ATR: ['ATR', [0]], QK_OBV: ['OBV', []],
    MFI: ['MFI', [0]], QK_AO: ['AO', []], FRACTALS: ['Fractals', []], ALLIGATOR: ['Alligator', [0, 2, 4]],
    QK_VOLUMES: ['Volumes', []]
  };
  function label(type, params) {
    var entry = labelInputs[type];
    if (!entry) return '';
    var values = [];
    entry[1].forEach(function (i) {
      var v = (params || [])[i];
      if (v !== undefined && v !== null) values.push(String(v));
    });
    return values.length ? entry[0] + ' ' + values.join(', ') : entry[0];
  }

  window.qkIndicators = Object.freeze({
    // One plain array per plot id, null where a value is not defined.
    compute: function (type, params, bars) {
      var f = formulas[type];
      if (!f) return null;
      var out = f(bars, params);
      for (var k in out) out[k] = plain(out[k]);
      return out;
    },
    // The same lines as the formula makes them: a plain array with null, or
    // a typed one with NaN, where a value is not defined.
    columns: function (type, params, bars) {
      var f = formulas[type];
      return f ? f(bars, params) : null;
    },
    needs: needs,
    label: label,
    types: Object.freeze(Object.keys(formulas))
  });
})();
