#pragma once

// One symbol's contract details (the gateway's `SymbolSpec`) in a dialog:
// price notes, instrument, volume, margin and swap, orders and the weekly
// sessions in local time. Asks the gateway for them when none are handed
// over, with loading and failure states and Retry; only the newest load
// counts.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "market/price_origin.h"
#include "core/connection/connection.h"
#include "market/symbol_spec_loader.h"
#include "qk/v0/market.pb.h"
#include "qk_ui/components/qk_lifetime.h"

class QScrollArea;
class QVBoxLayout;

namespace qk {

class AppLocalizations;
class QkFrameUpdate;
class QkLoadFailed;
class QkSkeletonRows;
class QkRoute;
class QkTextView;
class QkTicketHeader;

struct SymbolSpecDialogInputs {
  QString symbol;
  std::optional<QString> description;
  std::optional<v0::SymbolSpec> spec;
  SymbolSpecLoader loader;
  std::optional<int64_t> serverNowUs;
  std::function<std::unique_ptr<PriceSourceFeed>()> makeFeed;
  // null: the device's clock
  std::function<int64_t()> deviceNowUs;
};

struct SpecLineText {
  QString label;
  bool numeric = false;
  QString value;
};
struct SpecGroupText {
  QString title;
  QString note;
  std::vector<SpecLineText> lines;
};

// The sections below the price notes, in order.
std::vector<SpecGroupText> specSections(const AppLocalizations& l, const v0::SymbolSpec& spec, int64_t instantUs);
QString specFailureText(const AppLocalizations& l, SymbolSpecFailure failure);

class SymbolSpecScreen : public QWidget {
  Q_OBJECT
 public:
  SymbolSpecScreen(SymbolSpecDialogInputs inputs, std::function<void()> close, QWidget* parent = nullptr);
  ~SymbolSpecScreen() override;

  const std::optional<v0::SymbolSpec>& shownSpec() const { return _spec; }
  const std::optional<SymbolSpecFailure>& failure() const { return _failure; }
  int loads() const { return _loads; }
  void load();

 private:
  enum class Shown { loading, failure, sections };
  struct LineViews {
    QWidget* row = nullptr;
    QkTextView* label = nullptr;
    QkTextView* value = nullptr;
  };
  struct GroupViews {
    QkTextView* title = nullptr;
    QkTextView* note = nullptr;
    std::vector<LineViews> lines;
  };
  Shown _shownNow() const;
  void _showState();
  void _applyTexts(const AppLocalizations& l);
  void _refreshNotes();
  SymbolSpecDialogInputs _in;
  std::function<void()> _close;
  std::optional<v0::SymbolSpec> _spec;
  std::optional<SymbolSpecFailure> _failure;
  int _loads = 0;
  std::unique_ptr<PriceSourceFeed> _feed;
  QkTicketHeader* _header = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
  QVBoxLayout* _bodyLayout = nullptr;
  QWidget* _notes = nullptr;
  QVBoxLayout* _notesLayout = nullptr;
  std::vector<QkTextView*> _noteViews;
  QWidget* _content = nullptr;
  Shown _shown = Shown::loading;
  std::vector<GroupViews> _groups;
  QkLoadFailed* _failed = nullptr;
  QkSkeletonRows* _skeleton = nullptr;
  int64_t _instantUs = 0;
  std::unique_ptr<QkFrameUpdate> _notesUpdate;
  // Last: ends before the other members go.
  QkLifetime _life;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Opens the dialog; the route it shows in.
QkRoute* showSymbolSpec(QWidget* context, SymbolSpecDialogInputs inputs);

}  // namespace qk
