#pragma once

// The floating panel over the chart area in which the user finds a symbol
// by part of its name or description and picks it for the current chart.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "qk/v0/envelope.pb.h"

class QKeyEvent;
class QLabel;
class QScrollArea;

class QLabel;

namespace qk {

class TextWithTip;

class QkBareLineEdit;
class QkIconButton;

// Names beginning with the query, then names containing it, then
// descriptions containing it, each in list order; all for a blank query.
std::vector<v0::SymbolBrief> matchSymbols(const QString& query, const std::vector<v0::SymbolBrief>& symbols);

// The letter a plain key press types ("a".."z" in either case), or none.
std::optional<QString> typedLetter(const QKeyEvent* event);

class SymbolSearchList;

class SymbolSearch : public QWidget {
  Q_OBJECT
 public:
  SymbolSearch(std::vector<v0::SymbolBrief> symbols, std::function<void(const QString&)> onPick,
               std::function<void()> onClose, const QString& initialText = {}, QWidget* parent = nullptr);

  QString text() const;
  // Adds letters typed elsewhere (on the chart) before the field had the
  // focus, at the end of the query.
  void typeText(const QString& text);
  // The selected row, limited to the results (0 with none).
  int selectedIndex() const;
  const std::vector<v0::SymbolBrief>& results() const { return _results; }
  QkBareLineEdit* field() const { return _field; }
  QScrollArea* list() const { return _scroll; }
  // The "no results" words, or empty while results show.
  QString noneText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  friend class SymbolSearchList;
  bool handleKey(QKeyEvent* event);
  void refresh();
  void relabel();
  void moveSelection(int by);
  void pickSelected();
  void scrollToSelected();

  std::vector<v0::SymbolBrief> _symbols;
  std::function<void(const QString&)> _onPick;
  std::function<void()> _onClose;
  std::vector<v0::SymbolBrief> _results;
  int _selected = 0;
  QWidget* _fieldBox = nullptr;
  QkBareLineEdit* _field = nullptr;
  QScrollArea* _scroll = nullptr;
  SymbolSearchList* _rows = nullptr;
  QWidget* _none = nullptr;
  TextWithTip* _noneTip = nullptr;
  QLabel* _noneLabel = nullptr;
  QString _noneTipText;
  QWidget* _footer = nullptr;
  QLabel* _footerText = nullptr;
  QkIconButton* _closeButton = nullptr;
};

}  // namespace qk
