#pragma once

// The live list of the five password rules under a new-password field.

#include <QWidget>
#include <vector>

#include "account/password_rules.h"

namespace qk {

class PasswordChecklistRow;

// Made once by its owner, which hands it the rule on every keystroke.
class PasswordChecklist : public QWidget {
  Q_OBJECT
 public:
  // `columns` > 1: rows flow left to right and wrap; otherwise one row a line.
  explicit PasswordChecklist(PasswordRule rule = {}, int columns = 1, QWidget* parent = nullptr);

  void setRule(const PasswordRule& rule);
  const PasswordRule& rule() const { return _rule; }
  int columns() const { return _columns; }
  // Another column count (a wide or narrow form) for the same rows.
  void setColumns(int columns);
  PasswordChecklistRow* row(PasswordLine line) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  // Places the rows for `width`; answers the height used.
  int place(int width, bool apply) const;
  void refresh();

  PasswordRule _rule;
  int _columns;
  std::vector<PasswordChecklistRow*> _rows;
};

// One rule: a 16 × 16 mark box, a gap of 6, then the rule's text.
class PasswordChecklistRow : public QWidget {
  Q_OBJECT
 public:
  PasswordChecklistRow(PasswordLine line, double textSize, QWidget* parent);
  void setState(const QString& text, bool met, const QString& accessibleLabel);
  void setTextSize(double size);
  PasswordLine line() const { return _line; }
  bool met() const { return _met; }
  const QString& text() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  PasswordLine _line;
  double _textSize;
  QString _text;
  bool _met = false;
};

}  // namespace qk
