#pragma once

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

#include "qk_ui/theme/qk_color_tokens.h"
#include "qk_ui/theme/qk_fonts.h"

namespace qk {

// The kit's busy indicator: an icon turning once a second while shown and
// motion is allowed; still (at its last angle) under reduced motion.
class QkSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit QkSpinner(double size = 16, QWidget* parent = nullptr);

  double size() const { return _size; }
  void setSize(double size);
  // A fixed colour, or (by default) a role of the theme read at paint time.
  void setColor(const QColor& color);
  void setColorRole(QkColorRole role);
  void setIcon(char32_t glyph);
  char32_t icon() const { return _icon; }

  bool isTurning() const;
  double angle() const { return _angle; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void syncRotation();
  QColor resolvedColor() const;

  double _size;
  std::optional<QColor> _color;
  QkColorRole _role = QkColorRole::textPrimary;
  char32_t _icon = QkGlyph::spinner;
  double _angle = 0;
  double _startAngle = 0;
  QPointer<QVariantAnimation> _rotation;
};

}  // namespace qk
