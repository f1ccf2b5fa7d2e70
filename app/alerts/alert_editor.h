#pragma once

// The dialog that sets up a new price alert or changes one: symbol, side,
// direction, price, how to be told and expiry; it checks the input, then
// creates the alert or replaces the edited one through the alerts store.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

#include "alerts/alerts_api.h"
#include "core/platform/push_platform.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class AlertsStore;
class PushService;
class QkButton;
class QkChip;
class QkFieldMessage;
class QkSegmented;
class QkStepperField;
class QkTextView;

enum class AlertEditorResult { saved, savedOldRemains, cancelled };
enum class AlertExpiry { keep, never, day, week, month };

// The price's problem with `digits` decimals, or none (English or Traditional
// Chinese by `place`).
std::optional<QString> alertPriceError(const QWidget* place, const QString& text, int digits);
// The text one step (10 points from 3 digits on, else 1) up or down; none
// when nothing changes.
std::optional<QString> alertPriceStep(const QString& text, int digits, int direction);
// The expiry sent for a choice at `nowUs`.
int64_t alertExpiresUs(AlertExpiry expiry, int64_t nowUs, int64_t keptUs);
v0::AlertSet::Condition alertCondition(bool ask, bool below);
// The text of a failed alert request; `saving`: as the editor words offline.
QString alertsFailureText(const QWidget* place, AlertsFailure failure, bool saving);

struct AlertEditorInputs {
  AlertsStore* store = nullptr;
  PushService* push = nullptr;
  std::vector<v0::SymbolBrief> symbols;
  std::optional<v0::AlertInfo> editing;
  std::optional<QString> preselected;
  std::function<void(AlertEditorResult)> onResult;
};

class AlertEditor : public QWidget {
  Q_OBJECT
 public:
  explicit AlertEditor(AlertEditorInputs inputs, QWidget* parent = nullptr);
  ~AlertEditor() override;

  const QString& symbol() const { return _symbol; }
  bool ask() const { return _ask; }
  bool below() const { return _below; }
  AlertExpiry expiry() const { return _expiry; }
  bool saving() const { return _saving; }
  bool touched() const { return _touched; }
  std::optional<AlertsFailure> failure() const { return _failure; }
  QString priceText() const;
  int digits() const;
  bool hasLiveExpiry() const;

  void setSymbol(const QString& name);
  void setPriceText(const QString& text);
  void step(int direction);
  void save();
  void close();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _build();
  void _refresh();
  void _pickSymbol();
  QCoro::Task<void> _save();
  QString _failureText(AlertsFailure f) const;

  AlertEditorInputs _in;
  QString _symbol;
  bool _ask = false;
  bool _below = false;
  bool _pushWanted = true;
  bool _soundWanted = true;
  AlertExpiry _expiry = AlertExpiry::never;
  bool _saving = false;
  bool _touched = false;
  bool _closed = false;
  std::optional<AlertsFailure> _failure;
  QString _price;

  QkTextView* _symbolField = nullptr;
  QkFieldMessage* _symbolError = nullptr;
  QkStepperField* _priceField = nullptr;
  QkFieldMessage* _priceError = nullptr;
  QkChip* _pushChip = nullptr;
  QkChip* _soundChip = nullptr;
  QkTextView* _pushNote = nullptr;
  QkSegmented* _expiryChoice = nullptr;
  QkTextView* _failureView = nullptr;
  QkButton* _saveButton = nullptr;
  QkLifetime _life;  // last: ends before the other members go
};

// Shows the editor as a modal dialog; completes with its result once closed.
QCoro::Task<AlertEditorResult> showAlertEditor(QWidget* context, std::optional<v0::AlertInfo> editing,
                                               std::optional<QString> preselected, PushService* push,
                                               AlertsStore* store, std::vector<v0::SymbolBrief> symbols);

}  // namespace qk
