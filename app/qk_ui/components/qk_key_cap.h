#pragma once

#include <QSizeF>
#include <QString>
#include <QWidget>

#include "qk_ui/theme/qk_color_tokens.h"

namespace qk {

// A keyboard shortcut label drawn as a small key cap.
class QkKeyCap : public QWidget {
  Q_OBJECT
 public:
  explicit QkKeyCap(const QString& text = {}, bool onPrimary = false, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return _text; }
  void setOnPrimary(bool on);
  bool onPrimary() const { return _onPrimary; }

  // Size of a cap for `text`, and painting it with its top-left at `topLeft`.
  static QSizeF measure(const QString& text);
  static void paint(QPainter& p, const QPointF& topLeft, const QString& text, bool onPrimary,
                    const QkColorTokens& tokens);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  bool _onPrimary;
};

}  // namespace qk
