#include "chart/indicators/indicator_names.h"

#include "l10n/app_localizations_lookup.h"

#include <QHash>

#include <utility>

namespace qk {

namespace {

using Names = QHash<QString, std::pair<const char*, const char*>>;

QString lookup(const Names& names, const AppLocalizations& l10n, const QString& key) {
  auto it = names.constFind(key);
  if (it == names.constEnd()) return key;
  return QString::fromUtf8(isZhHant(l10n) ? it->second : it->first);
}

}  // namespace

QString indicatorInputLabel(const AppLocalizations& l10n, const QString& name) {
  static const Names names = {
      {"period", {"Period", "週期"}},
      {"shift", {"Shift (bars)", "位移（K 線數）"}},
      {"method", {"Method", "計算方式"}},
      {"applyTo", {"Apply to", "應用於"}},
      {"deviation", {"Deviations", "標準差倍數"}},
      {"deviationPct", {"Deviation (%)", "偏差（%）"}},
      {"tenkan", {"Tenkan-sen", "轉換線週期"}},
      {"kijun", {"Kijun-sen", "基準線週期"}},
      {"senkouB", {"Senkou Span B", "先行帶 B 週期"}},
      {"step", {"Step", "步長"}},
      {"maximum", {"Maximum", "最大值"}},
      {"smoothing", {"Smoothing", "平滑方式"}},
      {"fast", {"Fast EMA", "快線 EMA"}},
      {"slow", {"Slow EMA", "慢線 EMA"}},
      {"signal", {"Signal period", "訊號線週期"}},
      {"signalMethod", {"Signal method", "訊號線算法"}},
      {"kPeriod", {"%K period", "%K 週期"}},
      {"dPeriod", {"%D period", "%D 週期"}},
      {"slowing", {"Slowing", "減速"}},
      {"priceField", {"Price field", "價格欄位"}},
      {"mode", {"Mode", "模式"}},
      {"jawPeriod", {"Jaw period", "顎線週期"}},
      {"jawShift", {"Jaw shift", "顎線位移"}},
      {"teethPeriod", {"Teeth period", "齒線週期"}},
      {"teethShift", {"Teeth shift", "齒線位移"}},
      {"lipsPeriod", {"Lips period", "唇線週期"}},
      {"lipsShift", {"Lips shift", "唇線位移"}},
  };
  return lookup(names, l10n, name);
}

QString indicatorChoiceLabel(const AppLocalizations& l10n, const QString& value) {
  static const Names names = {
      {"close", {"Close", "收盤價"}},          {"open", {"Open", "開盤價"}},
      {"high", {"High", "最高價"}},            {"low", {"Low", "最低價"}},
      {"median", {"Median", "中間價"}},        {"typical", {"Typical", "典型價"}},
      {"weighted", {"Weighted", "加權收盤價"}}, {"sma", {"Simple", "簡單"}},
      {"ema", {"Exponential", "指數"}},        {"smma", {"Smoothed", "平滑"}},
      {"lwma", {"Linear weighted", "線性加權"}}, {"exponential", {"Exponential", "指數"}},
      {"wilder", {"Wilder", "威爾德"}},        {"lowhigh", {"Low/High", "最低/最高"}},
      {"closeclose", {"Close/Close", "收盤/收盤"}}, {"ratio", {"Ratio", "比率"}},
      {"difference", {"Difference", "差值"}},
  };
  return lookup(names, l10n, value);
}

QString indicatorPlotLabel(const AppLocalizations& l10n, const QString& plotId) {
  static const Names names = {
      {"ma", {"Line", "線"}},
      {"base", {"Middle", "中線"}},
      {"upper", {"Upper", "上軌"}},
      {"lower", {"Lower", "下軌"}},
      {"tenkan", {"Tenkan-sen", "轉換線"}},
      {"kijun", {"Kijun-sen", "基準線"}},
      {"senkouA", {"Senkou Span A", "先行帶 A"}},
      {"senkouB", {"Senkou Span B", "先行帶 B"}},
      {"chikou", {"Chikou Span", "遲行帶"}},
      {"sar", {"SAR", "SAR"}},   {"adx", {"ADX", "ADX"}}, {"rsi", {"RSI", "RSI"}},
      {"macd", {"MACD", "MACD"}}, {"cci", {"CCI", "CCI"}}, {"atr", {"ATR", "ATR"}},
      {"obv", {"OBV", "OBV"}},   {"mfi", {"MFI", "MFI"}}, {"ao", {"AO", "AO"}},
      {"pdi", {"+DI", "+DI"}},   {"mdi", {"-DI", "-DI"}},
      {"k", {"%K", "%K"}},       {"d", {"%D", "%D"}},     {"wpr", {"%R", "%R"}},
      {"signal", {"Signal", "訊號線"}},
      {"mtm", {"Momentum", "動量"}},
      {"up", {"Up fractals", "向上分形"}},
      {"down", {"Down fractals", "向下分形"}},
      {"jaw", {"Jaw", "顎線"}},
      {"teeth", {"Teeth", "齒線"}},
      {"lips", {"Lips", "唇線"}},
      {"volume", {"Volume", "成交量"}},
  };
  return lookup(names, l10n, plotId);
}

QString indicatorLabel(const AppLocalizations& l10n, const QString& typeId) {
  static const Names names = {
      {"QK_MA", {"Moving average (MA)", "移動平均線 (MA)"}},
      {"QK_EMA", {"Exponential moving average (EMA)", "指數移動平均線 (EMA)"}},
      {"QK_BOLL", {"Bollinger bands", "布林帶"}},
      {"ENVELOPES", {"Envelopes", "包絡線"}},
      {"ICHIMOKU", {"Ichimoku", "一目均衡表"}},
      {"QK_SAR", {"Parabolic SAR", "拋物線 SAR"}},
      {"QK_ADX", {"ADX (DMI)", "ADX (DMI)"}},
      {"QK_RSI", {"RSI", "RSI"}},
      {"QK_MACD", {"MACD", "MACD"}},
      {"STOCH", {"Stochastic", "隨機指標"}},
      {"QK_CCI", {"CCI", "CCI"}},
      {"QK_MOMENTUM", {"Momentum", "動量指標"}},
      {"QK_WPR", {"Williams %R", "威廉指標 %R"}},
      {"ATR", {"ATR", "ATR"}},
      {"QK_OBV", {"OBV", "OBV"}},
      {"MFI", {"MFI", "MFI"}},
      {"QK_AO", {"Awesome oscillator", "動量震盪指標"}},
      {"FRACTALS", {"Fractals", "分形指標"}},
      {"ALLIGATOR", {"Alligator", "鱷魚指標"}},
      {"QK_VOLUMES", {"Volumes", "成交量"}},
  };
  return lookup(names, l10n, typeId);
}

}  // namespace qk
