#pragma once

#include "chart/indicators/indicator_settings.h"

#include <QString>

#include <optional>

namespace qk {

class AppLocalizations;

// A number without a fractional part when whole, else in its shortest form
// that reads back as the same value; "NaN" for not-a-number.
QString indicatorShortestText(double v);
// Exactly `decimals` fraction digits, unless that text would read back as
// another value (0.005 at 2 decimals): then the shortest form, so a valid
// value is never shown rounded.
QString indicatorFixedText(double v, int decimals);

// The display decimals for an input's step: the digits after the point in
// the step's shortest text, at least 2.
int indicatorDecimalsOf(double step);

// What a number field shows and how it reads and steps its text.
struct IndicatorNumberSpec {
  bool integer = false;
  double step = 1;
  std::optional<double> min;
  std::optional<double> max;
  int decimals = 2;  // negative: the shortest form

  QString format(const IndicatorValue& value) const;
  IndicatorValue parse(const QString& text) const;
  bool matches(const QString& text, const IndicatorValue& value) const;
  // The value one step (direction +1 or -1) from `text`, or from `value`
  // when the text is no number.
  IndicatorValue stepBy(const QString& text, const IndicatorValue& value, int direction) const;
};

// Keeps only the characters a number field accepts: 0-9, "." and "-".
QString indicatorNumberCharacters(const QString& text);

// The inputs in the order the settings window shows them.
QList<const InputSpec*> indicatorWindowInputs(const IndicatorSchema& schema);

// "BOLL 20 2.00 Close · EURUSD H1": the short name, the inputs, the chart.
QString indicatorNumbersLine(const AppLocalizations& l10n, const IndicatorSettings& settings,
                             const QString& symbol, const QString& timeframeText);
// "20 · 2.00 · 0 · Close": the standard value of every input.
QString indicatorStandardValues(const AppLocalizations& l10n, const IndicatorSchema& schema);

// The text shown under a control with this issue.
QString indicatorIssueMessage(const AppLocalizations& l10n, const IndicatorIssue& issue);

}  // namespace qk
