#pragma once

#include <QString>
#include <QStringView>

#include <span>

namespace qk {

// One row of a country table: the upper-case ISO 3166-1 alpha-2 code and
// its name in one language. Tables are sorted by code.
struct CountryRow {
  QStringView code;
  QStringView name;
};

// The name for `code` in `rows`: an exact (case-sensitive) match, else the
// match of the part after the last "." (locale-style identifiers such as
// "Region.US"), else `code` itself.
QString lookupCountryName(std::span<const CountryRow> rows, const QString& code);

}  // namespace qk
