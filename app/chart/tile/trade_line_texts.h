#pragma once

// Texts of the chart's trade lines.

#include <QString>

namespace qk {

class AppLocalizations;
struct OutboxEntry;

// Why a modification from the chart was refused: the gateway's reject
// code, else its error, else an unknown reason.
QString rejectSentence(const AppLocalizations& l10n, const OutboxEntry& entry, bool demo);

}  // namespace qk
