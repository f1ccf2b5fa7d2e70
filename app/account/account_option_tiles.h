#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_pressable.h"

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace qk {

namespace v0 {
class DemoOptions;
}

class QkEmptyState;
class QkFieldLabel;
class QkFocusRing;
class QkLoadFailed;
class QkNoticeBox;
class QkSegmented;
class QkSkeletonRows;
class QkTextView;

// One demo group the gateway offers.
struct DemoGroupValue {
  QString groupId;
  QString currency;
  uint32_t leverage = 0;
  QString riskWarning;
  bool operator==(const DemoGroupValue&) const = default;
};

// The demo-account options the gateway sent.
struct DemoOptionsValue {
  QList<DemoGroupValue> groups;
  QList<int64_t> depositsE8;
  QStringList countries;
  QString riskWarning;
  QString termsVersion;
  static DemoOptionsValue fromWire(const v0::DemoOptions& wire);
  bool operator==(const DemoOptionsValue&) const = default;
};

// Where the options request stands.
struct DemoOptionsState {
  enum class Phase { unavailable, loading, loadFailed, loaded };
  Phase phase = Phase::unavailable;
  bool notVerified = false;  // loadFailed: the server failed verification
  DemoOptionsValue options;  // loaded
};

// Puts `widget` right after `anchor` in the window's focus chain (a widget
// made after its window's other widgets joins the chain at its end).
void placeInFocusChainAfter(QWidget* anchor, QWidget* widget);

// The tile label of a deposit: formatMoney without a final ".00".
QString depositLabel(int64_t depositE8, const QString& currency);
// The group's risk warning when it has one, else the options'.
QString riskWarningOf(const DemoOptionsValue& options, const DemoGroupValue& group);

// One choice tile.
class OptionTile : public QkPressable {
  Q_OBJECT
 public:
  OptionTile(const QString& label, bool selected, double height, const QString& semanticLabel,
             std::function<void()> onTap, QWidget* parent = nullptr);
  ~OptionTile() override;
  const QString& label() const { return _label; }
  bool isSelected() const { return _selected; }
  bool isFocused() const { return _focused; }
  bool tappable() const { return _tapEnabled && bool(_onTap); }
  void setFocused(bool focused);
  // The same tile with other words or state.
  void setLabel(const QString& label);
  void setSelected(bool selected);
  void setSemanticLabel(const QString& label);
  void setTileHeight(double height);
  void setTapEnabled(bool enabled);
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool canTap() const override { return tappable(); }
  void onTap() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  bool _selected;
  bool _focused = false;
  bool _tapEnabled = true;
  double _height;
  std::function<void()> _onTap;
  QPointer<QkFocusRing> _ring;
};

// Tiles in as many equal columns as the widest label allows. The tiles are
// the grid's children; the grid only places them.
class TileGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TileGrid(QWidget* parent = nullptr);
  // The tiles in order, their labels (which size the columns) and the
  // column limit.
  void setTiles(int maxColumns, const QStringList& labels, const QList<QWidget*>& tiles);
  // The narrowest tile: the widest label in the numbers font plus 37.
  double narrowestTile() const;
  int columnsFor(double width) const;
  int columns() const { return columnsFor(width()); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  void place();
  int _maxColumns = 1;
  QStringList _labels;
  QList<QPointer<QWidget>> _tiles;
};

// One option of a choice set.
struct ChoiceOption {
  QString key;            // the tile's identity key
  QString label;
  QString semanticLabel;  // empty: the label
  bool selected = false;  // drawn as the chosen one
};

// A radio group of tiles: one Tab stop at the selected tile, arrows move
// the selection, Enter or Space selects. Made once; its options change in
// place, each tile kept by its key.
class ChoiceSet : public QWidget {
  Q_OBJECT
 public:
  // `onSelect` makes option i the chosen one.
  explicit ChoiceSet(std::function<void(int)> onSelect, QWidget* parent = nullptr);
  ~ChoiceSet() override;
  // The options in order; `selected` (clamped) is the Tab stop. A known
  // key's tile takes the new words and state, a new key gets a tile, a gone
  // key's tile is released.
  void setOptions(const QList<ChoiceOption>& options, int selected, bool enabled, double tileHeight,
                  int maxColumns);
  int count() const;
  int selected() const { return _selected; }
  OptionTile* tile(int index) const;
  TileGrid* grid() const { return _grid; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Tiles;
  void move(int target);
  void tapped(OptionTile* tile);
  int _selected = 0;
  bool _enabled = true;
  std::function<void(int)> _onSelect;
  TileGrid* _grid = nullptr;
  std::unique_ptr<Tiles> _tiles;
};

// The keyboard handling of the currency control: one focus stop for the
// whole control, arrows change the selection.
class SegmentedFocus : public QWidget {
  Q_OBJECT
 public:
  explicit SegmentedFocus(std::function<void(int)> onSelect, QWidget* parent = nullptr);
  QkSegmented* control() const { return _control; }
  void setState(int count, int selected, bool enabled);

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void syncFocus();
  int _count = 0;
  int _selected = 0;
  bool _enabled = true;
  std::function<void(int)> _onSelect;
  QkSegmented* _control = nullptr;
  QGraphicsOpacityEffect* _fade = nullptr;
};

struct AccountOptionTilesSpec {
  DemoOptionsState state;
  QString groupId;                   // the chosen group id
  std::optional<int64_t> depositE8;  // the chosen deposit
  bool wide = true;
  bool busy = false;
  std::function<void(const QString&)> onGroupChosen;
  std::function<void(int64_t)> onDepositChosen;
  std::function<void()> onRetry;
};

// The sign-up form's account choices: currency, leverage, starting balance
// and the risk warning, or the loading, failure and empty states. Its parts
// are made once; a new state, a choice or a new language updates them in
// place, so the keyboard focus stays where it is.
class AccountOptionTiles : public QWidget {
  Q_OBJECT
 public:
  explicit AccountOptionTiles(const AccountOptionTilesSpec& spec, QWidget* parent = nullptr);
  // Shows another state on the same parts.
  void setSpec(const AccountOptionTilesSpec& spec);
  const AccountOptionTilesSpec& spec() const { return _spec; }
  // The group the section treats as current, when groups are loaded.
  std::optional<DemoGroupValue> currentGroup() const;

 private:
  void sync();
  void chooseGroup(const QString& groupId);
  void chooseCurrency(int index);
  void chooseDeposit(int index);

  AccountOptionTilesSpec _spec;
  // What the last sync showed, for the choices made on it.
  QStringList _currencies;
  QList<DemoGroupValue> _groups;

  QkFieldLabel* _currencyLabel = nullptr;
  SegmentedFocus* _currency = nullptr;
  QWidget* _currencyGap = nullptr;
  QkFieldLabel* _leverageLabel = nullptr;
  QkSkeletonRows* _loading = nullptr;
  QkLoadFailed* _failed = nullptr;
  QkEmptyState* _empty = nullptr;
  ChoiceSet* _leverage = nullptr;
  QWidget* _leverageGap = nullptr;
  QkFieldLabel* _depositLabel = nullptr;
  QkTextView* _depositCode = nullptr;
  ChoiceSet* _deposits = nullptr;
  QWidget* _riskGap = nullptr;
  QkNoticeBox* _risk = nullptr;
};

}  // namespace qk
