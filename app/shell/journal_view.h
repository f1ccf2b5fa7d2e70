#pragma once

// The Journal tab of the toolbox: the run's journal newest first, lines
// selected by clicks and copied to the clipboard as plain text. Wide (640 and
// more) it is a three-column table with a header; narrower, two-line rows
// under a title. The lines are a list model painted by a delegate: new lines
// are inserted once a frame and the oldest removed, so the scroll position
// and the selection stay where the trader left them.

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "shell/journal_log.h"

class QListView;
class QVBoxLayout;

namespace qk {

class AppLocalizations;
class FitList;
class QkButton;
class QkEmptyState;
class QkFrameUpdate;
class QkTextView;

QString journalClock(const QDateTime& time);
QString journalEventText(const AppLocalizations& l, const JournalEntry& entry);
QString journalDetailText(const AppLocalizations& l, const JournalEntry& entry);
QString journalLineText(const AppLocalizations& l, const JournalEntry& entry);

// The journal's lines newest first, with the selection.
class JournalModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { idRole = Qt::UserRole + 1, selectedRole };

  explicit JournalModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The log's entries, oldest first. New entries are inserted at the top and
  // entries gone from the log removed at the bottom; a list that does not
  // follow on from the shown one (another log) replaces it. Selected ids no
  // longer in the log leave the selection. Gives the rows inserted.
  int sync(const std::vector<JournalEntry>& entries);
  // Nothing shown, nothing selected.
  void clear();
  void setTexts(const AppLocalizations* texts);

  // Null when out of range; valid until the next sync.
  const JournalEntry* entryAt(int row) const;
  int rowOf(int64_t id) const;

  const QSet<int64_t>& selection() const { return _selection; }
  void toggle(int64_t id);
  void selectAll();

 private:
  std::deque<JournalEntry> _rows;  // newest first
  QSet<int64_t> _selection;
  const AppLocalizations* _texts = nullptr;
};

class JournalView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWide = 640;

  explicit JournalView(JournalLog* log, QWidget* parent = nullptr);
  ~JournalView() override;

  void setLog(JournalLog* log);
  const QSet<int64_t>& selection() const;
  std::optional<int> copiedCount() const { return _copied; }
  bool wide() const { return _wide; }

  void toggle(int64_t id);
  void selectAll();
  void copy();

  QListView* list() const { return _list; }
  JournalModel* model() const { return _model; }
  // The line's place in the list's viewport; empty when not in the list.
  QRect rowRect(int64_t id) const;
  // Applies a pending log change now.
  void flush();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _build();
  void _arrange();
  void _applyTexts();
  void _applyLog();
  void _refreshBar();
  void _reportFit();
  std::vector<JournalEntry> _entries() const;

  QPointer<JournalLog> _log;
  QMetaObject::Connection _listener;
  JournalModel* _model = nullptr;
  std::unique_ptr<QkFrameUpdate> _update;
  std::optional<int> _copied;
  bool _wide = true;
  QVBoxLayout* _column = nullptr;
  QWidget* _titleBox = nullptr;
  QkTextView* _title = nullptr;
  QWidget* _bar = nullptr;
  QkTextView* _hint = nullptr;
  QkButton* _selectAll = nullptr;
  QkButton* _copy = nullptr;
  QWidget* _header = nullptr;
  QPointer<QkEmptyState> _empty;
  QListView* _list = nullptr;
  FitList* _fit = nullptr;
};

}  // namespace qk
