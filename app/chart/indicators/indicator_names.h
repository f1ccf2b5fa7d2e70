#pragma once

#include <QString>

namespace qk {

class AppLocalizations;

// Display names of inputs, choice values and output lines: Traditional
// Chinese for the Traditional Chinese localizations, English otherwise; a
// key that is not known comes back unchanged.
QString indicatorInputLabel(const AppLocalizations& l10n, const QString& name);
QString indicatorChoiceLabel(const AppLocalizations& l10n, const QString& value);
QString indicatorPlotLabel(const AppLocalizations& l10n, const QString& plotId);
// The catalogue label of a whole type ("Bollinger bands"); the type id for others.
QString indicatorLabel(const AppLocalizations& l10n, const QString& typeId);

}  // namespace qk
