#pragma once

// The account's price alerts in three sections (active, expired, fired):
// new alerts, editing an active or expired one, deleting any of them, and
// how alerts reach the trader on this device.

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "alerts/alerts_api.h"
#include "alerts/alerts_store.h"
#include "core/push_service.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "core/observable.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"

class QScrollArea;
class QVBoxLayout;

namespace qk {

class AlertsStore;
class PushService;
class AlertRowView;
class FitWatch;
class QkBanner;
class QkButton;
class QkEmptyState;
class QkLoadFailed;
class QkNoticeBox;
class QkSkeletonRows;
class QkStaleDataHeader;
class QkTextView;

using SymbolListNotifier = Observable<std::shared_ptr<const std::vector<v0::SymbolBrief>>>;

class AlertsScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 640;

  struct Note {
    enum class Kind { deleteFailed, oldRemains };
    Kind kind = Kind::deleteFailed;
    AlertsFailure failure = AlertsFailure::unavailable;
    v0::AlertInfo alert;
  };

  // `preselected`: the active chart tab's symbol, read when a new alert opens.
  AlertsScreen(AlertsStore* store, PushService* push, SymbolListNotifier* symbols,
               std::function<std::optional<QString>()> preselected, QWidget* parent = nullptr);
  ~AlertsScreen() override;

  const std::optional<Note>& note() const { return _note; }
  const QSet<uint64_t>& deleting() const { return _deleting; }
  bool isWide() const { return width() >= kWideFrom; }

  void _delete(const v0::AlertInfo& alert);
  void _edit(std::optional<v0::AlertInfo> alert);
  // "HH:mm:ss" on the store's day, else the date with hour and minute.
  static QString timeOf(int64_t us, int64_t nowUs);
  QString failureText(AlertsFailure failure) const;

  // One row of a section.
  struct RowItem {
    v0::AlertInfo alert;
    bool fired = false;
    bool expired = false;
  };

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  friend class AlertRowView;
  void _build();
  void _rebuild();
  // The notices above the lists: each made the first time it shows, then
  // shown, hidden and given its words in place.
  void _applyNotices(PushPermission permission, AlertsPhase phase, bool lists);
  // Puts a notice made now at its place among the notices made so far.
  void _placeNotice(QWidget* notice, int rank, Qt::Alignment alignment = {});
  int _digitsOf(const QString& symbol) const;
  std::vector<v0::SymbolBrief> _symbolList() const;

  QPointer<AlertsStore> _store;
  QPointer<PushService> _push;
  QPointer<SymbolListNotifier> _symbols;
  std::function<std::optional<QString>()> _preselected;
  QSet<uint64_t> _deleting;
  std::optional<Note> _note;
  bool _builtWide = false;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  FitWatch* _fit = nullptr;
  QVBoxLayout* _column = nullptr;
  QkTextView* _title = nullptr;
  QkButton* _add = nullptr;
  QVBoxLayout* _notices = nullptr;
  QList<std::pair<int, QPointer<QWidget>>> _placed;
  QPointer<QkBanner> _pushOff;
  QPointer<QkButton> _openSettings;
  QPointer<QkNoticeBox> _pushUnsupported;
  QPointer<QkBanner> _noteBanner;
  QPointer<QkButton> _noteRetry;
  QPointer<QkButton> _noteDismiss;
  QPointer<QkSkeletonRows> _loading;
  QPointer<QkLoadFailed> _failed;
  QPointer<QkEmptyState> _empty;
  QPointer<QkStaleDataHeader> _stale;
  QkTextView* _headings[3] = {};
  std::unique_ptr<QkKeyedRows<RowItem, AlertRowView, uint64_t>> _sections[3];
  std::unique_ptr<QkFrameUpdate> _update;
  QList<QMetaObject::Connection> _listeners;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
