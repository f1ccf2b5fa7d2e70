#pragma once

// The connection's symbols by name. Kept with the symbol list and built
// again, once, when the list is replaced, so a lookup costs a hash probe
// instead of a walk over the list that makes a text of every name.

#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/observable.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

// Kept with the symbol list it indexes (a child of its observable), so every
// holder of the list finds the same one.
class SymbolDirectory : public QObject {
  Q_OBJECT
 public:
  using List = std::shared_ptr<const std::vector<v0::SymbolBrief>>;

  static const SymbolDirectory& of(Observable<List>& list);

  // The brief listed under `name`, or null. It lives as long as the list it
  // came from: use it at once, never keep it across a list change.
  const v0::SymbolBrief* find(const QString& name) const;
  std::optional<v0::SymbolBrief> brief(const QString& name) const;
  std::optional<uint32_t> digitsOf(const QString& name) const;
  bool contains(const QString& name) const { return find(name) != nullptr; }
  // Times the index was built (for tests).
  int builds() const { return _builds; }

 private:
  explicit SymbolDirectory(Observable<List>& list);
  void _follow() const;

  const Observable<List>& _list;
  mutable List _builtFrom;
  mutable QHash<QString, int> _index;
  mutable int _builds = 0;
};

}  // namespace qk
