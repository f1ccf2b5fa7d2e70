#pragma once

#include <QProxyStyle>

namespace qk {

// The program's style over Qt's Fusion: scroll bars and tooltips drawn from
// the kit's colour roles of the theme in force where they show, so both
// follow the light and dark palettes (thin rounded scroll thumbs; tooltips
// on the overlay fill with a strong border and the kit's tip text).
class QkStyle : public QProxyStyle {
  Q_OBJECT
 public:
  QkStyle();

  // Makes this the application's style; later calls do nothing.
  static void install();

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
};

}  // namespace qk
