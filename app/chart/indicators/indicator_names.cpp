/*
 * Turns the internal keys of indicators into display text. Four functions each own a table from
 * key to a member function of AppLocalizations and share one lookup that calls the entry on the
 * localization it is given. The tables hold no translated text, so they are built once and serve
 * every language. Their keys have to match the strings in the indicator catalogue exactly.
 */
#include "chart/indicators/indicator_names.h"

#include "l10n/app_localizations.h"

#include <QHash>

namespace qk {

namespace {

// A key's text in the catalogue; an unknown key comes back unchanged.
using Text = QString (AppLocalizations::*)() const;
using Names = QHash<QString, Text>;

// Finds the key by exact, case-sensitive match and calls the member function stored for it. A key
// without an entry is returned as it is, so a name added to the catalogue but not here shows up
// raw in the window, with no error.
QString lookup(const Names& names, const AppLocalizations& l10n, const QString& key) {
  auto it = names.constFind(key);
  // The first star reads the hash entry, which is a member pointer; the second, as part of the .*
  // operator, applies it to l10n. The outer brackets are needed because a call binds tighter than
  // .* does.
  return it == names.constEnd() ? key : (l10n.**it)();
}

}  // namespace

// Labels an input by its name alone, not by its indicator, so "period" reads the same for each
// type that has it. The settings tab calls this again for every change of language, passing the
// same name and another localization.
QString indicatorInputLabel(const AppLocalizations& l10n, const QString& name) {
  // The static table is set up on the first call, and C++ guarantees that this happens once even
  // if threads meet here. Later calls only read it.
  static const Names names = {
      {"period", &AppLocalizations::indicatorInputPeriod},
      {"shift", &AppLocalizations::indicatorInputShift},
      {"method", &AppLocalizations::indicatorInputMethod},
      {"applyTo", &AppLocalizations::indicatorInputApplyTo},
      {"deviation", &AppLocalizations::indicatorInputDeviation},
      {"deviationPct", &AppLocalizations::indicatorInputDeviationPct},
      {"tenkan", &AppLocalizations::indicatorInputTenkan},
      {"kijun", &AppLocalizations::indicatorInputKijun},
      {"senkouB", &AppLocalizations::indicatorInputSenkouB},
      {"step", &AppLocalizations::indicatorInputStep},
      {"maximum", &AppLocalizations::indicatorInputMaximum},
      {"smoothing", &AppLocalizations::indicatorInputSmoothing},
      {"fast", &AppLocalizations::indicatorInputFast},
      {"slow", &AppLocalizations::indicatorInputSlow},
      {"signal", &AppLocalizations::indicatorInputSignal},
      {"signalMethod", &AppLocalizations::indicatorInputSignalMethod},
      {"kPeriod", &AppLocalizations::indicatorInputKPeriod},
      {"dPeriod", &AppLocalizations::indicatorInputDPeriod},
      {"slowing", &AppLocalizations::indicatorInputSlowing},
      {"priceField", &AppLocalizations::indicatorInputPriceField},
      {"mode", &AppLocalizations::indicatorInputMode},
      {"jawPeriod", &AppLocalizations::indicatorInputJawPeriod},
      {"jawShift", &AppLocalizations::indicatorInputJawShift},
      {"teethPeriod", &AppLocalizations::indicatorInputTeethPeriod},
      {"teethShift", &AppLocalizations::indicatorInputTeethShift},
      {"lipsPeriod", &AppLocalizations::indicatorInputLipsPeriod},
      {"lipsShift", &AppLocalizations::indicatorInputLipsShift},
  };
  return lookup(names, l10n, name);
}

// Labels the value of a choice input. One table covers all such inputs, so a value they share has
// a single label: "sma" reads the same under "method", "smoothing" and "signalMethod". The value
// itself remains what the settings store; this text is for display only.
QString indicatorChoiceLabel(const AppLocalizations& l10n, const QString& value) {
  static const Names names = {
      {"close", &AppLocalizations::indicatorChoiceClose},
      {"open", &AppLocalizations::indicatorChoiceOpen},
      {"high", &AppLocalizations::indicatorChoiceHigh},
      {"low", &AppLocalizations::indicatorChoiceLow},
      {"median", &AppLocalizations::indicatorChoiceMedian},
      {"typical", &AppLocalizations::indicatorChoiceTypical},
      {"weighted", &AppLocalizations::indicatorChoiceWeighted},
      {"sma", &AppLocalizations::indicatorChoiceSma},
      {"ema", &AppLocalizations::indicatorChoiceEma},
      {"smma", &AppLocalizations::indicatorChoiceSmma},
      {"lwma", &AppLocalizations::indicatorChoiceLwma},
      {"exponential", &AppLocalizations::indicatorChoiceExponential},
      {"wilder", &AppLocalizations::indicatorChoiceWilder},
      {"lowhigh", &AppLocalizations::indicatorChoiceLowhigh},
      {"closeclose", &AppLocalizations::indicatorChoiceCloseclose},
      {"ratio", &AppLocalizations::indicatorChoiceRatio},
      {"difference", &AppLocalizations::indicatorChoiceDifference},
  };
  // With "wilder" this calls indicatorChoiceWilder on the given localization; with an unlisted
  // value such as "Wilder" it returns "Wilder", since case counts.
  return lookup(names, l10n, value);
}

// Labels one output of an indicator by its plot id. It needs a table apart from the inputs because
// the same key occurs in both: "signal", "tenkan", "kijun" and "senkouB" each name an input as
// well as a plot and may be worded differently. Types that use the same plot id, such as "upper"
// in QK_BOLL and ENVELOPES, share the label.
QString indicatorPlotLabel(const AppLocalizations& l10n, const QString& plotId) {
  static const Names names = {
      {"ma", &AppLocalizations::indicatorPlotMa},
      {"base", &AppLocalizations::indicatorPlotBase},
      {"upper", &AppLocalizations::indicatorPlotUpper},
      {"lower", &AppLocalizations::indicatorPlotLower},
      {"tenkan", &AppLocalizations::indicatorPlotTenkan},
      {"kijun", &AppLocalizations::indicatorPlotKijun},
      {"senkouA", &AppLocalizations::indicatorPlotSenkouA},
      {"senkouB", &AppLocalizations::indicatorPlotSenkouB},
      {"chikou", &AppLocalizations::indicatorPlotChikou},
      {"sar", &AppLocalizations::indicatorPlotSar},
      {"adx", &AppLocalizations::indicatorPlotAdx},
      {"rsi", &AppLocalizations::indicatorPlotRsi},
      {"macd", &AppLocalizations::indicatorPlotMacd},
      {"cci", &AppLocalizations::indicatorPlotCci},
      {"atr", &AppLocalizations::indicatorPlotAtr},
      {"obv", &AppLocalizations::indicatorPlotObv},
      {"mfi", &AppLocalizations::indicatorPlotMfi},
      {"ao", &AppLocalizations::indicatorPlotAo},
      {"pdi", &AppLocalizations::indicatorPlotPdi},
      {"mdi", &AppLocalizations::indicatorPlotMdi},
      {"k", &AppLocalizations::indicatorPlotK},
      {"d", &AppLocalizations::indicatorPlotD},
      {"wpr", &AppLocalizations::indicatorPlotWpr},
      {"signal", &AppLocalizations::indicatorPlotSignal},
      {"mtm", &AppLocalizations::indicatorPlotMtm},
      {"up", &AppLocalizations::indicatorPlotUp},
      {"down", &AppLocalizations::indicatorPlotDown},
      {"jaw", &AppLocalizations::indicatorPlotJaw},
      {"teeth", &AppLocalizations::indicatorPlotTeeth},
      {"lips", &AppLocalizations::indicatorPlotLips},
      {"volume", &AppLocalizations::indicatorPlotVolume},
  };
  return lookup(names, l10n, plotId);
}

// Labels a whole indicator by its type id, the key that the catalogue also uses to find a schema.
// A new type needs an entry here as well as in the catalogue; otherwise its bare id is shown.
QString indicatorLabel(const AppLocalizations& l10n, const QString& typeId) {
  static const Names names = {
      {"QK_MA", &AppLocalizations::indicatorTypeQkMa},
      {"QK_EMA", &AppLocalizations::indicatorTypeQkEma},
      {"QK_BOLL", &AppLocalizations::indicatorTypeQkBoll},
      {"ENVELOPES", &AppLocalizations::indicatorTypeEnvelopes},
      {"ICHIMOKU", &AppLocalizations::indicatorTypeIchimoku},
      {"QK_SAR", &AppLocalizations::indicatorTypeQkSar},
      {"QK_ADX", &AppLocalizations::indicatorTypeQkAdx},
      {"QK_RSI", &AppLocalizations::indicatorTypeQkRsi},
      {"QK_MACD", &AppLocalizations::indicatorTypeQkMacd},
      {"STOCH", &AppLocalizations::indicatorTypeStoch},
      {"QK_CCI", &AppLocalizations::indicatorTypeQkCci},
      {"QK_MOMENTUM", &AppLocalizations::indicatorTypeQkMomentum},
      {"QK_WPR", &AppLocalizations::indicatorTypeQkWpr},
      {"ATR", &AppLocalizations::indicatorTypeAtr},
      {"QK_OBV", &AppLocalizations::indicatorTypeQkObv},
      {"MFI", &AppLocalizations::indicatorTypeMfi},
      {"QK_AO", &AppLocalizations::indicatorTypeQkAo},
      {"FRACTALS", &AppLocalizations::indicatorTypeFractals},
      {"ALLIGATOR", &AppLocalizations::indicatorTypeAlligator},
      {"QK_VOLUMES", &AppLocalizations::indicatorTypeQkVolumes},
  };
  // "QK_RSI" has an entry, whereas plain "RSI" has none and would come back as "RSI": the prefix
  // is part of the key.
  return lookup(names, l10n, typeId);
}

}  // namespace qk
