#pragma once

// The notification centre: the signed-in account's stored notifications,
// newest first, all marked read once each time the screen appears, each
// row opening the place it concerns (a symbol's chart or the trade view).

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "qk_ui/components/qk_keyed_rows.h"

#include "core/deep_link/deep_link.h"
#include "notifications/notification_entry.h"
#include "qk_ui/components/qk_lifetime.h"

class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace qk {

class NotificationsController;
class QkEmptyState;
class QkLoadFailed;
class QkSkeletonRows;
class QkTextView;
class QkTag;
class QkFrameUpdate;
class NotificationRowView;

class NotificationsScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 640;

  NotificationsScreen(NotificationsController* controller, std::function<void(const DeepLink&)> openLink,
                      std::function<int64_t()> nowUs, QWidget* parent = nullptr);
  ~NotificationsScreen() override;

  const std::optional<QSet<int64_t>>& marked() const { return _marked; }
  bool isWide() const { return width() >= kWideFrom; }
  // A host with its own title (the shell's notifications panel) leaves the
  // narrow header out, so the title shows once.
  void setHeaderShown(bool shown);

  // The row's title, body (its plain text) and time as shown.
  static QString titleOf(const QWidget* place, const NotificationEntry& e);
  static std::optional<DeepLink> linkOf(const NotificationEntry& e);
  static QString timeOf(int64_t createdUs, int64_t nowUs);

  // What one row shows.
  struct RowItem {
    NotificationEntry entry;
    bool isNew = false;
    QString time;
    std::function<void()> open;  // none: the row opens nothing
  };

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _markOnce();
  void _build();
  void _rebuild();

  QPointer<NotificationsController> _controller;
  std::function<void(const DeepLink&)> _openLink;
  std::function<int64_t()> _nowUs;
  std::optional<QSet<int64_t>> _marked;
  bool _marking = false;
  bool _builtWide = false;
  bool _headerShown = true;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  QVBoxLayout* _column = nullptr;
  QWidget* _header = nullptr;
  QHBoxLayout* _headerLayout = nullptr;
  QkTextView* _headerTitle = nullptr;
  QPointer<QkTag> _unread;
  QVBoxLayout* _states = nullptr;
  QPointer<QkSkeletonRows> _loading;
  QPointer<QkLoadFailed> _failed;
  QPointer<QkEmptyState> _empty;
  QkKeyedColumn* _rowsColumn = nullptr;
  std::unique_ptr<QkKeyedRows<RowItem, NotificationRowView, int64_t>> _rows;
  std::unique_ptr<QkFrameUpdate> _update;
  QMetaObject::Connection _listening;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
