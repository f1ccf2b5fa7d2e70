/*
 * Keeps one set of symbols per owner on a single object found by name among the connection's
 * children, and signals when a set changes.
 */
#include "market/symbol_holds.h"

#include <vector>

#include "core/connection/connection.h"

namespace qk {

namespace {
const QString kName = QStringLiteral("SymbolHolds");
}

SymbolHolds& SymbolHolds::of(Connection& connection) {
  if (auto* found = connection.findChild<SymbolHolds*>(kName, Qt::FindDirectChildrenOnly)) return *found;
  return *new SymbolHolds(connection);
}

SymbolHolds::SymbolHolds(Connection& connection) : QObject(&connection), _connection(&connection) {
  setObjectName(kName);
}

void SymbolHolds::hold(const void* owner, const std::set<QString>& symbols) {
  if (symbols.empty()) {
    // Releasing an owner that holds nothing stays silent, so no needless sync follows.
    if (!_holds.remove(owner)) return;
    emit changed();
    return;
  }
  auto it = _holds.constFind(owner);
  // An unchanged set neither subscribes again nor notifies.
  if (it != _holds.constEnd() && *it == symbols) return;
  _holds.insert(owner, symbols);
  if (_connection) _connection->subscribe(std::vector<QString>(symbols.begin(), symbols.end()));
  emit changed();
}

std::set<QString> SymbolHolds::symbols() const {
  std::set<QString> all;
  for (const auto& s : _holds) all.insert(s.begin(), s.end());
  return all;
}

}  // namespace qk
