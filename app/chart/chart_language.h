#pragma once

#include <QString>

class QWidget;

namespace qk {

// True when the texts in force at `place` are the Traditional Chinese ones:
// the chart's inline text pairs then show their Chinese side.
bool chartZhHant(const QWidget* place);
// One of an inline text pair.
inline QString chartText(bool zhHant, const char* en, const char* zh) {
  return QString::fromUtf8(zhHant ? zh : en);
}

}  // namespace qk
