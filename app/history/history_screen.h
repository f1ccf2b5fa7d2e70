#pragma once

// The History tab of the toolbox: positions, deals or money movements of
// one period and symbol, paged 200 at a time as the user scrolls, with the
// period's totals and the export of the shown view to a CSV file.

#include <QPointer>
#include <QTimeZone>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "core/connection/session_state.h"
#include "core/observable.h"
#include "core/platform/export_sink.h"
#include "history/history_api.h"
#include "history/history_filter.h"
#include "history/history_filter_bar.h"
#include "history/history_views.h"
#include "qk/v0/market.pb.h"
#include "qk_ui/components/qk_lifetime.h"

class QVBoxLayout;

namespace qk {

class Connection;
class HistoryLazyList;
class HistorySummary;

enum class HistoryNoteKind { saved, shared, nothing, failed, inconsistent, saveFailed };

struct HistoryExportNote {
  HistoryNoteKind kind = HistoryNoteKind::nothing;
  int count = 0;
  QString fileName;
  std::optional<HistoryFailure> failure;
  HistoryView view = HistoryView::positions;
};

struct HistoryScreenInputs {
  std::shared_ptr<HistoryApi> api;
  Observable<std::shared_ptr<const std::vector<v0::SymbolBrief>>>* symbols = nullptr;
  Observable<std::optional<QString>>* currency = nullptr;
  Observable<std::shared_ptr<const v0::AccountUpdate>>* account = nullptr;
  Observable<SessionStatePtr>* session = nullptr;
  // UTC microseconds: the gateway's time when known, else the device's.
  std::function<int64_t()> now;
  std::shared_ptr<ExportSink> sink;
  int pageSize = 200;
  HistoryView initialView = HistoryView::positions;
  std::function<void(uint64_t positionId)> onTrade;
  std::function<void()> onStatements;  // none: no statements
  QTimeZone zone = QTimeZone::systemTimeZone();
};

class HistoryScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Phase { loading, loaded, failed };

  HistoryScreen(HistoryScreenInputs in, QWidget* parent = nullptr);
  ~HistoryScreen() override;

  // Over the session's connection, with the platform's save panel.
  static HistoryScreen* connected(Connection& connection, std::function<void()> onStatements,
                                  std::function<void(uint64_t)> onTrade, QWidget* parent = nullptr);
  // A new statements action (none: not offered); the bar and title follow.
  void setOnStatements(std::function<void()> onStatements);

  // State, for the shell and tests.
  Phase phase() const { return _phase; }
  std::optional<HistoryFailure> failure() const { return _failure; }
  std::optional<HistoryFailure> moreFailure() const { return _moreFailure; }
  const HistoryFilter& filter() const { return _filter; }
  HistoryView view() const { return _view; }
  const HistoryRows& rows() const { return *_rows; }
  QString cursor() const { return _cursor; }
  bool loadingMore() const { return _loadingMore; }
  bool exporting() const { return _exporting; }
  const std::optional<HistoryExportNote>& note() const { return _note; }
  std::optional<uint64_t> selectedDealId() const { return _selectedDealId; }
  const std::set<uint64_t>& expanded() const { return _expanded; }
  std::optional<HistoryRange> range() const { return _range; }
  int generation() const { return _generation; }
  bool wide() const { return _wide; }
  HistoryLazyList* list() const { return _list; }
  HistoryFilterBar* filterBar() const { return _bar; }

  // What the controls do.
  void setFilter(const HistoryFilter& filter);
  void setView(HistoryView view);
  void reload() { _load(); }
  void retryMore();
  void toggle(uint64_t positionId);
  void showInDeals(const v0::DealRow& deal);
  void openClose(const v0::PositionRow& position, const v0::DealRow& close, int n, int total);
  void startExport();
  void dismissNote();
  QString fileName(const HistoryRange& range, HistoryView view) const;
  QString savedBody(const HistoryExportNote& note) const;

 signals:
  // Once per change of what the screen shows (tests wait on it).
  void stateChanged();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  friend struct HistoryScreenTasks;
  HistoryView _allowed(HistoryView view) const;
  HistoryDigits _digits() const;
  void _load();
  void _loadMore();
  void _maybeLoadMore();
  void _afterFrame(std::function<void()> f);
  void _onSession();
  void _update();
  void _place(QList<QWidget*> column);
  void _showRows(bool appended);
  void _scrollToSelected();
  QWidget* _footer(QWidget* parent);
  QWidget* _noteBanner();
  QWidget* _body();
  QWidget* _titleRow();
  void _changed();

  HistoryScreenInputs _in;
  HistoryFilter _filter;
  std::optional<HistoryRange> _range;
  int _generation = 0;
  Phase _phase = Phase::loading;
  std::optional<HistoryFailure> _failure;
  HistoryView _view;
  std::shared_ptr<HistoryRows> _rows = std::make_shared<HistoryRows>();
  QString _cursor;
  std::optional<v0::HistoryTotals> _totals;
  bool _loadingMore = false;
  std::optional<HistoryFailure> _moreFailure;
  std::set<uint64_t> _expanded;
  std::optional<uint64_t> _selectedDealId;
  std::optional<uint64_t> _targetDealId;
  uint64_t _focusDealId = 0;
  bool _exporting = false;
  std::optional<HistoryExportNote> _note;
  bool _wide = true;
  bool _built = false;

  QVBoxLayout* _column = nullptr;
  HistoryLazyList* _list = nullptr;
  // The screen's parts, made once (the note and the no-rows body once for
  // what they say); a change of state shows in them.
  QPointer<HistoryFilterBar> _bar;
  QPointer<QWidget> _title;
  bool _titleStatements = false;
  QPointer<QWidget> _noteWidget;
  std::optional<HistoryExportNote> _noteShown;
  bool _noteWide = true;
  QPointer<HistorySummary> _summary;
  bool _summaryWide = true;
  QPointer<QWidget> _bodyWidget;
  QString _bodyKey;
  bool _textsChanged = false;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
