#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_pressable.h"

class QVBoxLayout;

namespace qk {

namespace v0 {
class DemoOptions;
}

class QkFocusRing;
class QkSegmented;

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
  bool tappable() const { return bool(_onTap); }
  void setFocused(bool focused);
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
  double _height;
  std::function<void()> _onTap;
  QPointer<QkFocusRing> _ring;
};

// Tiles in as many equal columns as the widest label allows.
class TileGrid : public QWidget {
  Q_OBJECT
 public:
  TileGrid(int maxColumns, const QStringList& labels, const QList<QWidget*>& tiles,
           QWidget* parent = nullptr);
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

 private:
  void place();
  int _maxColumns;
  QStringList _labels;
  QList<QWidget*> _tiles;
};

// A radio group of tiles: one Tab stop at the selected tile, arrows move
// the selection, Enter or Space selects.
class ChoiceSet : public QWidget {
  Q_OBJECT
 public:
  // Wraps option `index`'s tile, given whether it has keyboard focus.
  using TileBuilder = std::function<OptionTile*(int index, bool focused)>;
  using Builder = std::function<QWidget*(ChoiceSet* set, const QList<OptionTile*>& tiles)>;

  ChoiceSet(int count, int selected, bool enabled, std::function<void(int)> onSelect,
            TileBuilder tile, Builder look, QWidget* parent = nullptr);
  int count() const { return int(_tiles.size()); }
  int selected() const { return _selected; }
  OptionTile* tile(int index) const { return _tiles.value(index); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void move(int target);
  int _selected;
  bool _enabled;
  std::function<void(int)> _onSelect;
  QList<OptionTile*> _tiles;
};

// The keyboard handling of the currency control: one focus stop for the
// whole control, arrows change the selection.
class SegmentedFocus : public QWidget {
  Q_OBJECT
 public:
  SegmentedFocus(int count, int selected, bool enabled, std::function<void(int)> onSelect,
                 std::function<QkSegmented*(std::optional<int> focused, QWidget* parent)> builder,
                 QWidget* parent = nullptr);
  QkSegmented* control() const { return _control; }

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void syncFocus();
  int _count;
  int _selected;
  bool _enabled;
  std::function<void(int)> _onSelect;
  QkSegmented* _control = nullptr;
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
// and the risk warning, or the loading, failure and empty states.
class AccountOptionTiles : public QWidget {
  Q_OBJECT
 public:
  AccountOptionTiles(const AppLocalizations& l10n, const AccountOptionTilesSpec& spec,
                     QWidget* parent = nullptr);
  // Shows another state; the section is rebuilt.
  void setSpec(const AccountOptionTilesSpec& spec);
  const AccountOptionTilesSpec& spec() const { return _spec; }
  // The group the section treats as current, when groups are loaded.
  std::optional<DemoGroupValue> currentGroup() const;

 private:
  void rebuild();
  void build(QVBoxLayout* col);
  void chooseGroup(const QString& groupId, const char* setKey, int focusIndex);
  void chooseDeposit(int64_t deposit, int focusIndex);
  void restoreFocus();

  AccountOptionTilesSpec _spec;
  QWidget* _body = nullptr;
  // The set whose tile takes focus after a keyboard move: its name and index.
  QString _focusSet;
  int _focusIndex = -1;
};

}  // namespace qk
