#pragma once

// The withdraw page of a live account: what can be withdrawn, the amount
// and a fresh two-step code, every answer and refusal in plain words, and
// the account's own requests below. The request's client id is kept while
// the amount stays the same, so sending again after an unclear outcome
// repeats the same request.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/services/withdrawals_api.h"
#include "core/uuid.h"
#include "qk_ui/components/qk_lifetime.h"

class QVBoxLayout;

namespace qk {

class AppLocalizations;
class Connection;
class QkButton;
class QkTextInput;
class QkTextView;
class PaneIcon;
class AppTip;

// The words of a withdrawal state, none for unspecified and unknown states.
std::optional<QString> withdrawalStateWords(const AppLocalizations& l, v0::WithdrawalState state);

// The account's withdrawals as listed, one row each.
class RequestRows : public QWidget {
  Q_OBJECT
 public:
  RequestRows(const QList<v0::Withdrawal>& rows, const QString& currency, QWidget* parent = nullptr);
  ~RequestRows() override;
  // Updates the rows in place, one kept per request.
  void setRows(const QList<v0::Withdrawal>& rows, const QString& currency);

 private:
  struct Rows;
  std::unique_ptr<Rows> _rows;
};

// "Couldn't load your requests." with Retry.
class RequestsFailed : public QWidget {
  Q_OBJECT
 public:
  explicit RequestsFailed(std::function<void()> retry, QWidget* parent = nullptr);
};

class FundingScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Phase { loading, ready, failed };
  enum class Icon { warning, success, offline, security };

  explicit FundingScreen(Connection& connection, QWidget* parent = nullptr,
                         std::shared_ptr<WithdrawalsApi> api = {});
  ~FundingScreen() override;
  static QCoro::Task<void> open(QWidget* context, Connection& connection);

  Phase phase() const { return _phase; }
  const QList<v0::Withdrawal>& rows() const { return _rows; }
  std::optional<bool> limitSet() const { return _limitSet; }
  bool refreshFailed() const { return _refreshFailed; }
  bool sending() const { return _sending; }
  bool needsTwoStep() const { return _needsTwoStep; }
  const std::optional<QString>& message() const { return _message; }
  const std::optional<QString>& messageTip() const { return _messageTip; }
  Icon messageIcon() const { return _icon; }
  const std::optional<QString>& keptId() const { return _keptId; }
  std::optional<QString> currency() const;
  bool isDemo() const;
  bool canSend() const;
  void send() { _send(); }
  void load(bool keepRows = false) { _load(keepRows); }

 private:
  void _build();
  void _sync();
  void _rebuildList();
  QCoro::Task<void> _send();
  void _failed(WithdrawalsFailure failure);
  void _answered(const v0::WithdrawalResult& result, const QString& currency, int64_t requested);
  void _refused(const v0::WithdrawalResult& result, const QString& currency);
  QString _refusalWords(const v0::WithdrawalResult& result, const QString& currency) const;
  QString _badAmountWords(const QString& currency) const;
  void _setMessage(QString text, std::optional<QString> tip, Icon icon);
  QCoro::Task<void> _load(bool keepRows);

  QPointer<Connection> _connection;
  std::shared_ptr<WithdrawalsApi> _api;
  std::unique_ptr<UuidV7Generator> _ids;
  bool _loadedOnce = false;
  Phase _phase = Phase::loading;
  QList<v0::Withdrawal> _rows;
  bool _refreshFailed = false;
  std::optional<bool> _limitSet;
  int _generation = 0;
  bool _sending = false;
  bool _needsTwoStep = false;
  std::optional<QString> _message;
  std::optional<QString> _messageTip;
  Icon _icon = Icon::warning;
  std::optional<QString> _keptId;
  int64_t _keptAmount = 0;

  QWidget* _body = nullptr;
  QWidget* _demoNote = nullptr;
  QWidget* _main = nullptr;
  QkTextView* _notSetUp = nullptr;
  QWidget* _form = nullptr;
  QkTextView* _available = nullptr;
  QkTextInput* _amount = nullptr;
  QkTextInput* _code = nullptr;
  QWidget* _messageBox = nullptr;
  QWidget* _offline = nullptr;
  QkButton* _goSecurity = nullptr;
  QkButton* _request = nullptr;
  QkButton* _refresh = nullptr;
  PaneIcon* _messageIcon = nullptr;
  QkTextView* _messageText = nullptr;
  AppTip* _messageTipView = nullptr;
  QWidget* _listArea = nullptr;
  QWidget* _loadFailed = nullptr;
  QWidget* _listLoading = nullptr;
  QWidget* _empty = nullptr;
  RequestRows* _requestRows = nullptr;
  QList<QMetaObject::Connection> _listeners;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
