/*
 * Finds symbol briefs by name through a hash index that each lookup first brings up to date with
 * the observable's current list. The index holds positions, and _builtFrom keeps alive the list
 * they point into.
 */
#include "core/connection/symbol_directory.h"

namespace qk {

SymbolDirectory::SymbolDirectory(Observable<List>& list) : QObject(&list), _list(list) {
  setObjectName(QStringLiteral("symbol-directory"));
}

const SymbolDirectory& SymbolDirectory::of(Observable<List>& list) {
  // The observable is the parent, so it owns the directory and deletes it.
  if (auto* kept = list.findChild<SymbolDirectory*>(QString(), Qt::FindDirectChildrenOnly)) return *kept;
  return *new SymbolDirectory(list);
}

void SymbolDirectory::_follow() const {
  const List& now = _list.value();
  // Compares the list pointers, not their contents. The count lets a first list that is null still
  // register as a build.
  if (now == _builtFrom && _builds > 0) return;
  _builtFrom = now;
  _index.clear();
  if (now) {
    _index.reserve(qsizetype(now->size()));
    for (int i = 0; i < int(now->size()); ++i) {
      // The first of two equal names wins, as a walk over the list would find it.
      const QString name = QString::fromStdString((*now)[size_t(i)].name());
      if (!_index.contains(name)) _index.insert(name, i);
    }
  }
  ++_builds;
}

const v0::SymbolBrief* SymbolDirectory::find(const QString& name) const {
  _follow();
  const auto it = _index.constFind(name);
  if (it == _index.constEnd() || !_builtFrom) return nullptr;
  return &(*_builtFrom)[size_t(*it)];
}

std::optional<v0::SymbolBrief> SymbolDirectory::brief(const QString& name) const {
  if (const v0::SymbolBrief* b = find(name)) return *b;
  return std::nullopt;
}

std::optional<uint32_t> SymbolDirectory::digitsOf(const QString& name) const {
  if (const v0::SymbolBrief* b = find(name)) return b->digits();
  return std::nullopt;
}

}  // namespace qk
