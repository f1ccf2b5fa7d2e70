#pragma once

// The block under the quote table that describes the selected symbol: the
// day range with the bid, spread, contract, volume limits, swaps, session
// and the price notes, drawn by the kit's symbol information panel.

#include <QWidget>
#include <functional>
#include <optional>

#include "market/quote.h"
#include "qk/v0/market.pb.h"
#include "qk_ui/components/qk_symbol_info.h"

namespace qk {

class AppLocalizations;

struct SymbolInfoInputs {
  v0::SymbolBrief brief;
  QuotePtr quote;
  std::optional<v0::SymbolSpec> spec;
  bool collapsed = false;
  std::function<void()> onToggle;
  std::function<void()> onSpec;
  std::optional<int64_t> serverNowUs;
  bool live = false;
  std::optional<double> maxHeight;
  std::function<void(double)> onContentHeight;
};

// The texts and numbers of the block.
QkSymbolInfoFields symbolInfoFields(const AppLocalizations& l, const SymbolInfoInputs& in);
// 10^-8-scaled value to two decimals, half to even; "−" (U+2212) or "+".
QString signedE8(int64_t value);
// Lots with a trailing ".00" dropped.
QString infoLots(int64_t units);

class SymbolInfoBlock : public QWidget {
  Q_OBJECT
 public:
  explicit SymbolInfoBlock(QWidget* parent = nullptr);
  void setInputs(SymbolInfoInputs inputs);
  const SymbolInfoInputs& inputs() const { return _in; }
  QkSymbolInfo* panel() const { return _panel; }
  void setGivenHeight(std::optional<double> height);
  double naturalHeight() const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  SymbolInfoInputs _in;
  QkSymbolInfo* _panel;
};

}  // namespace qk
