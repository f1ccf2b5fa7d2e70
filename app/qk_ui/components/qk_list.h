#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace qk {

class QkPressable;
class QkTextView;

// Rows in a rounded group with a divider between each two rows.
class QkListGroup : public QWidget {
  Q_OBJECT
 public:
  explicit QkListGroup(const QList<QWidget*>& rows, QWidget* parent = nullptr);
  // Dividers between the rows not hidden.
  int dividerCount() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<QWidget*> _rows;
};

class QkKeyedColumn;

// QkListGroup's look around rows kept by key: the rounded panel with a
// divider between the rows its column shows.
class QkKeyedListGroup : public QWidget {
  Q_OBJECT
 public:
  explicit QkKeyedListGroup(QWidget* parent = nullptr);
  QkKeyedColumn* column() const { return _column; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QkKeyedColumn* _column;
};

// A label with a trailing part, at least `height` high.
class QkListRow : public QWidget {
  Q_OBJECT
 public:
  QkListRow(const QString& label, QWidget* trailing, double height = 48, QWidget* parent = nullptr);
  void setLabel(const QString& label);

 private:
  QkTextView* _label;
};

// The small heading over a group, with 10 of space under it.
class QkListTitle : public QWidget {
  Q_OBJECT
 public:
  explicit QkListTitle(const QString& title, QWidget* parent = nullptr);
  void setTitle(const QString& title);

 private:
  QkTextView* _title;
};

// A bordered card around a column.
class QkCard : public QWidget {
  Q_OBJECT
 public:
  explicit QkCard(const QList<QWidget*>& children, QWidget* parent = nullptr);
  QVBoxLayout* column() const { return _column; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QVBoxLayout* _column;
};

// A titled full screen with a back button and a scrolling body.
class QkSubScreen : public QWidget {
  Q_OBJECT
 public:
  QkSubScreen(const QString& title, const QString& backLabel, const QString& backKey, QWidget* body,
              QWidget* parent = nullptr);
  QkPressable* backButton() const { return _back; }
  QScrollArea* scrollArea() const { return _scroll; }

 signals:
  // The back button asked to close the top route.
  void backRequested();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QkPressable* _back;
  QScrollArea* _scroll;
};

// The brand's logo (32 high, when it loads) and display name.
class QkBrandHeader : public QWidget {
  Q_OBJECT
 public:
  explicit QkBrandHeader(const QString& name, const QString& logoPath = {}, QWidget* parent = nullptr);
  bool hasLogo() const { return !_logo.isNull(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _name;
  QPixmap _logo;
};

// A plain label and value line, 32 high with a top divider.
class QkPlainLine : public QWidget {
  Q_OBJECT
 public:
  QkPlainLine(const QString& label, const QString& value, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace qk
