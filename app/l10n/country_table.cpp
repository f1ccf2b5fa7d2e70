/*
 * Finds a country name by binary search, first with the whole code, then with its last dotted
 * part.
 */
#include "l10n/country_table.h"

#include <algorithm>
#include <optional>

namespace qk {
namespace {

std::optional<QStringView> find(std::span<const CountryRow> rows, QStringView code) {
  const auto it = std::lower_bound(rows.begin(), rows.end(), code,
                                   [](const CountryRow& row, QStringView c) { return row.code < c; });
  // For a missing code lower_bound stops at the next higher one or at the end, so both are
  // checked.
  if (it != rows.end() && it->code == code) {
    return it->name;
  }
  return std::nullopt;
}

}  // namespace

QString lookupCountryName(std::span<const CountryRow> rows, const QString& code) {
  if (const auto name = find(rows, code)) {
    return name->toString();
  }
  // In "Region.US" dot is 6, so the second search uses "US".
  const qsizetype dot = code.lastIndexOf(u'.');
  if (dot >= 0) {
    if (const auto name = find(rows, QStringView(code).mid(dot + 1))) {
      return name->toString();
    }
  }
  return code;
}

}  // namespace qk
