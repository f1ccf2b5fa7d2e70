#pragma once

// The block between the ticket's header and its form: what the account
// holds in the ticket's symbol now (open volume, pending orders) with a way
// to the Trade tab, and the ticket's note.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/observable.h"

namespace qk {

class QkButton;
class QkNote;
class QkTextView;

struct SymbolNowInputs {
  QString symbol;
  ObservableBase* symbols = nullptr;    // the symbol list
  ObservableBase* positions = nullptr;  // the positions view
  ObservableBase* pending = nullptr;    // the pending-orders view
  ObservableBase* session = nullptr;
  // Read from the positions and pending-orders stores: the symbol's open
  // volume (1/10,000 lot, signed by side) and its pending orders. Empty
  // until those stores are given.
  std::function<int64_t(const QString&)> openVolume;
  std::function<int(const QString&)> pendingCount;
  std::function<void()> retryPositions;
  std::function<void()> showTrade;
  std::optional<QString> note;
};

class SymbolNow : public QWidget {
  Q_OBJECT
 public:
  explicit SymbolNow(SymbolNowInputs inputs, QWidget* parent = nullptr);
  QString lineText() const;
  QkButton* showTradeButton() const { return _showTrade; }

 private:
  void build();
  void sync();
  SymbolNowInputs _in;
  QkTextView* _line = nullptr;
  QkButton* _showTrade = nullptr;
  QkNote* _note = nullptr;
};

}  // namespace qk
