#pragma once

// Small parts of the market watch panel: the favourite star, the search
// field, a section heading of the search offers, the message shown in place
// of rows, and the header's two tags (calm display, updating).

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/connection/session_state.h"
#include "core/observable.h"
#include "qk_ui/components/display_rate_gate.h"

namespace qk {

class QkBareLineEdit;
class QkKeyCap;
class QkTag;
class QkTextView;
class TextWithTip;
class QLabel;

class WatchlistStar : public QWidget {
  Q_OBJECT
 public:
  WatchlistStar(bool filled, double size, QColor color, QWidget* parent = nullptr);
  void set(bool filled, QColor color);
  bool filled() const { return _filled; }
  // The star's path in `box` and its line width.
  static QPainterPath path(const QRectF& box);
  static double lineWidth(const QRectF& box) { return box.width() * 0.11; }
  static void paint(QPainter& p, const QRectF& box, bool filled, const QColor& color);
  QSize sizeHint() const override { return {int(_size), int(_size)}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _filled;
  double _size;
  QColor _color;
};

// The search line's field (the small form).
class WatchlistSearchField : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    QString hint;
    bool clearAlways = false;
    QString keyCap;  // empty: none
    std::function<void(const QString&)> changed;
    std::function<void()> cleared;
    std::function<void(const QString&)> submitted;
  };
  WatchlistSearchField(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);
  QkBareLineEdit* edit() const { return _edit; }
  QWidget* clearButton() const { return _clear; }
  QkKeyCap* keyCap() const { return _cap; }
  QSize sizeHint() const override { return {200, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void _sync();
  Inputs _in;
  QkBareLineEdit* _edit = nullptr;
  QWidget* _clear = nullptr;
  QkKeyCap* _cap = nullptr;
};

class WatchlistSectionHeader : public QWidget {
  Q_OBJECT
 public:
  WatchlistSectionHeader(const QString& title, double height, QWidget* parent = nullptr);
  const QString& title() const { return _title; }
  void setTitle(const QString& title);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _title;
};

// The message shown in place of rows, with an optional help tip.
class WatchlistMessage : public QWidget {
  Q_OBJECT
 public:
  WatchlistMessage(const QString& text, double size, const QString& tip, QWidget* parent = nullptr);
  QString text() const { return _text; }
  // Other words for the same message (a message made without a tip stays so).
  void setTexts(const QString& text, const QString& tip);

 private:
  QString _text;
  QkTextView* _plain = nullptr;
  TextWithTip* _withTip = nullptr;
};

// "Calm display" / "Calmer display" while a calmed rate is in force and
// prices flow live.
class CalmDisplayLabel : public QWidget {
  Q_OBJECT
 public:
  CalmDisplayLabel(Observable<SessionStatePtr>& session, Observable<bool>& delayed, QWidget* parent = nullptr);
  QkTag* tag() const { return _tag; }

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void _sync();
  QPointer<Observable<SessionStatePtr>> _session;
  QPointer<Observable<bool>> _delayed;
  QPointer<DisplayRateValue> _rate;
  QkTag* _tag = nullptr;
};

// "Updating…" while a cached price from the last run is still on show.
class UpdatingLabel : public QWidget {
  Q_OBJECT
 public:
  UpdatingLabel(Observable<int>& cachedCount, std::function<bool()> anyShown, QWidget* parent = nullptr);
  QkTag* tag() const { return _tag; }
  void sync();

 private:
  QPointer<Observable<int>> _count;
  std::function<bool()> _anyShown;
  QkTag* _tag = nullptr;
};

}  // namespace qk
