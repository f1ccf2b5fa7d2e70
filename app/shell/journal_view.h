#pragma once

// The Journal tab of the toolbox: the run's journal newest first, lines
// selected by clicks and copied to the clipboard as plain text. Wide (640 and
// more) it is a three-column table with a header; narrower, two-line rows
// under a title.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "shell/journal_log.h"

class QScrollArea;
class QVBoxLayout;

namespace qk {

class AppLocalizations;
class QkButton;
class QkTextView;

QString journalClock(const QDateTime& time);
QString journalEventText(const AppLocalizations& l, const JournalEntry& entry);
QString journalDetailText(const AppLocalizations& l, const JournalEntry& entry);
QString journalLineText(const AppLocalizations& l, const JournalEntry& entry);

class JournalView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWide = 640;

  explicit JournalView(JournalLog* log, QWidget* parent = nullptr);
  ~JournalView() override;

  void setLog(JournalLog* log);
  const QSet<int64_t>& selection() const { return _selection; }
  std::optional<int> copiedCount() const { return _copied; }
  bool wide() const { return _wide; }

  void toggle(int64_t id);
  void selectAll();
  void copy();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _follow();
  void _onLogChanged();
  void _build();
  void _refreshBar();
  std::vector<JournalEntry> _entries() const;

  QPointer<JournalLog> _log;
  QMetaObject::Connection _listener;
  QSet<int64_t> _selection;
  std::optional<int> _copied;
  bool _wide = true;
  bool _built = false;
  bool _rebuildQueued = false;
  QkTextView* _hint = nullptr;
  QkButton* _selectAll = nullptr;
  QkButton* _copy = nullptr;
};

}  // namespace qk
