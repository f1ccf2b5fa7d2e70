/*
 * Declares two widgets that run their requests as coroutines against a shared StatementsApi and
 * are handed a StatementSink for files. The list holds a growing set of entries with a cursor for
 * what follows, while the single page holds one entry and its HTML. Each keeps its own LoadPhase,
 * widgets and QkLifetime, so neither reads its state from the other. The public accessors only
 * read that state.
 */
#pragma once

// The statements list (pages loaded as the list is scrolled to its end) and
// one statement's page with its view and "Save as file".

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "account/services/statement_files.h"
#include "account/services/statements_api.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_lifetime.h"

class QVBoxLayout;
class QScrollArea;

namespace qk {

class SavedAccounts;
class QkSubScreen;
// Forward declaration only: the shared_ptr member below can name the row type while it is
// incomplete, but code that creates or uses the rows needs its full definition.
class StatementListRow;

QString statementTitle(const class AppLocalizations& l, const StatementEntry& entry);

// Shared by both screens, each with its own value that starts at loading.
enum class LoadPhase { loading, loaded, failed };

class StatementsScreen : public QWidget {
  Q_OBJECT
 public:
  StatementsScreen(std::shared_ptr<StatementsApi> api, std::shared_ptr<StatementSink> sink,
                   QWidget* parent = nullptr);
  ~StatementsScreen() override;
  // Without a sink: the platform's save panel.
  static QCoro::Task<void> open(QWidget* context, std::shared_ptr<StatementsApi> api,
                                std::shared_ptr<StatementSink> sink = {});

  LoadPhase phase() const { return _phase; }
  // Refers to the member itself, not a snapshot. Copy the list before holding it across a
  // co_await, because a page arriving meanwhile may change it.
  const QList<StatementEntry>& items() const { return _items; }
  const QString& nextCursor() const { return _next; }
  bool loadingMore() const { return _loadingMore; }
  bool moreFailed() const { return _moreFailed; }
  // Drops the returned task, so the caller gets neither completion nor an error from it; the
  // outcome is to be read from the accessors above. QCoro tasks start at once and keep running
  // when their handle is discarded.
  void loadMore() { _loadMore(); }
  void rebuildNow();

 private:
  QCoro::Task<void> _load();
  QCoro::Task<void> _loadMore();
  void _make();
  void _build();
  void _openEntry(const StatementEntry& entry);

  std::shared_ptr<StatementsApi> _api;
  std::shared_ptr<StatementSink> _sink;
  LoadPhase _phase = LoadPhase::loading;
  QList<StatementEntry> _items;
  QString _next;
  QSet<QString> _asked;
  bool _loadingMore = false;
  bool _moreFailed = false;
  int _generation = 0;
  QkSubScreen* _frame = nullptr;
  QWidget* _body = nullptr;
  // Made by _make (again only for a new language), shown by _build.
  QVBoxLayout* _column = nullptr;
  QWidget* _skeleton = nullptr;
  QWidget* _failed = nullptr;
  QWidget* _empty = nullptr;
  QWidget* _group = nullptr;
  std::shared_ptr<QkKeyedRows<StatementEntry, StatementListRow, int64_t>> _rows;
  QWidget* _moreFailedBlock = nullptr;
  QWidget* _moreSpinner = nullptr;
  QkLifetime _life;  // last: ends before the other members go
};

class StatementScreen : public QWidget {
  Q_OBJECT
 public:
  StatementScreen(StatementEntry entry, std::shared_ptr<StatementsApi> api, std::shared_ptr<StatementSink> sink,
                  QWidget* parent = nullptr);
  ~StatementScreen() override;

  LoadPhase phase() const { return _phase; }
  const QString& html() const { return _html; }
  bool delivering() const { return _delivering; }
  bool fileFailed() const { return _fileFailed; }
  // Returns the task, so unlike loadMore() on the list a caller can wait for the end of the save.
  QCoro::Task<void> save();
  void rebuildNow();

 private:
  QCoro::Task<void> _load();
  void _make();
  void _build();
  bool _dark() const;

  // Held by value, so the page does not depend on the list keeping its entry.
  StatementEntry _entry;
  std::shared_ptr<StatementsApi> _api;
  std::shared_ptr<StatementSink> _sink;
  LoadPhase _phase = LoadPhase::loading;
  QString _html;
  bool _delivering = false;
  bool _fileFailed = false;
  int _generation = 0;
  QWidget* _body = nullptr;
  QVBoxLayout* _column = nullptr;
  QWidget* _skeleton = nullptr;
  QWidget* _failed = nullptr;
  QWidget* _loaded = nullptr;
  QWidget* _fileNote = nullptr;
  QWidget* _stretch = nullptr;
  QVBoxLayout* _viewHolder = nullptr;
  // A QPointer turns null when the widget it points to is destroyed, so test it before each use,
  // above all after a co_await.
  QPointer<class InAppStatementView> _view;
  QPointer<class QkButton> _deliver;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
