// The chart page's indicator formulas as first written, each window scanned
// or summed afresh at every bar: the reference the page's sliding windows are
// held to (loaded into a test page as qkIndicatorsDirect).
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

  // LWMA: weights 1..n, the newest value weighs n.
  function lwma(xs, n) {
    var out = nulls(xs.length), den = n * (n + 1) / 2;
    for (var i = n - 1; i < xs.length; i++) {
      var s = 0, ok = true;
      for (var k = 0; k < n; k++) {
        var x = xs[i - k];
        if (x === null) { ok = false; break; }
        s += x * (n - k);
      }
      if (ok) out[i] = s / den;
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

  function highest(xs, n, i) { var m = -Infinity; for (var k = i - n + 1; k <= i; k++) m = Math.max(m, xs[k]); return m; }
  function lowest(xs, n, i) { var m = Infinity; for (var k = i - n + 1; k <= i; k++) m = Math.min(m, xs[k]); return m; }

  // Midpoint of the highest high and lowest low of n bars.
  function midRange(bars, n) {
    var hs = bars.map(function (b) { return b.high; }), ls = bars.map(function (b) { return b.low; });
    var out = nulls(bars.length);
    for (var i = n - 1; i < bars.length; i++) out[i] = (highest(hs, n, i) + lowest(ls, n, i)) / 2;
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

  // Population standard deviation of the last n values about their mean.
  function deviation(xs, n, means) {
    var out = nulls(xs.length);
    for (var i = n - 1; i < xs.length; i++) {
      if (means[i] === null) continue;
      var s = 0;
      for (var k = i - n + 1; k <= i; k++) s += (xs[k] - means[i]) * (xs[k] - means[i]);
      out[i] = Math.sqrt(s / n);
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
    ICHIMOKU: function (bars, p) {
      var t = midRange(bars, p[0]), k = midRange(bars, p[1]), b = midRange(bars, p[2]);
      var a = t.map(function (x, i) { return x === null || k[i] === null ? null : (x + k[i]) / 2; });
      return {
        tenkan: t, kijun: k, senkouA: shifted(a, p[1]), senkouB: shifted(b, p[1]),
        chikou: shifted(bars.map(function (x) { return x.close; }), -p[1])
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
      for (var i = kp - 1; i < bars.length; i++) {
        var ll = lowest(ls, kp, i);
        num[i] = closes[i] - ll; den[i] = highest(hs, kp, i) - ll;
      }
      for (i = kp + slow - 2; i < bars.length; i++) {
        var sn = 0, sd = 0;
        for (var j = i - slow + 1; j <= i; j++) { sn += num[j]; sd += den[j]; }
        k[i] = sd === 0 ? 50 : 100 * sn / sd;
      }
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
      var n = p[0], hs = bars.map(function (b) { return b.high; }), ls = bars.map(function (b) { return b.low; });
      var out = nulls(bars.length);
      for (var i = n - 1; i < bars.length; i++) {
        var hh = highest(hs, n, i), ll = lowest(ls, n, i);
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
      for (var i = n; i < bars.length; i++) {
        var pos = 0, neg = 0;
        for (var k = i - n + 1; k <= i; k++) {
          var mf = tp[k] * bars[k].volume;
          if (tp[k] > tp[k - 1]) pos += mf; else if (tp[k] < tp[k - 1]) neg += mf;
        }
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

  window.qkIndicatorsDirect = Object.freeze({
    compute: function (type, params, bars) {
      var f = formulas[type];
      return f ? f(bars, params) : null;
    },
    needs: needs,
    types: Object.freeze(Object.keys(formulas))
  });
})();
