#pragma once

#include <QPainterPath>
#include <QString>
#include <functional>

#include "qk_ui/components/qk_pressable.h"

namespace qk {

// Full-width "add" row of the order ticket, over a dashed outline.
class QkAddButton : public QkPressable {
  Q_OBJECT
 public:
  explicit QkAddButton(const QString& label = {}, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setOnTap(std::function<void()> onTap);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The dashed outline of a box (radius 10, inset 0.5, 3 px dashes and gaps).
  static QPainterPath dashedOutline(const QSizeF& box);

 protected:
  void onTap() override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString _label;
  std::function<void()> _onTap;
  QPixmap _outline;  // rebuilt when size, colour or scale changes
  QRgb _outlineColor = 0;
};

// Small "x" mark that removes an item of the order ticket.
class QkRemoveMark : public QkPressable {
  Q_OBJECT
 public:
  explicit QkRemoveMark(const QString& semanticLabel = {}, QWidget* parent = nullptr);
  void setSemanticLabel(const QString& label);
  void setOnTap(std::function<void()> onTap);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void onTap() override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> _onTap;
};

}  // namespace qk
