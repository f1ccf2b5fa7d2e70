#pragma once

#include "qk/v0/market.pb.h"
#include "qk_ui/components/qk_lifetime.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

#include <memory>

class QLineEdit;

namespace qk {

class QkKeyedColumn;
class SymbolPickRow;
template <class Item, class Row, class Key>
class QkKeyedRows;

// The names a search finds, in list order (case ignored; all for an empty search).
QStringList pickableSymbols(const std::vector<v0::SymbolBrief>& symbols, const QString& search);

// "Choose symbol": a search field over the symbol list; a row closes the
// dialog with its name.
class SymbolPickerDialog : public QWidget {
  Q_OBJECT
 public:
  SymbolPickerDialog(std::vector<v0::SymbolBrief> symbols, std::function<void(const QString&)> onPick,
                     QWidget* parent = nullptr);
  ~SymbolPickerDialog() override;
  QLineEdit* searchField() const { return _search; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void _rebuild();

  std::vector<v0::SymbolBrief> _symbols;
  std::function<void(const QString&)> _onPick;
  QLineEdit* _search;
  QkKeyedColumn* _column;
  std::unique_ptr<QkKeyedRows<QString, SymbolPickRow, QString>> _rows;
  // Last: ends before the other members go.
  QkLifetime _life;
};

// Opens the picker as the kit's dialog; `onPick` runs with the chosen name,
// not at all when the dialog is dismissed.
void showSymbolPicker(QWidget* context, std::vector<v0::SymbolBrief> symbols,
                      std::function<void(const QString&)> onPick);

}  // namespace qk
