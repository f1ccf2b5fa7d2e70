/*
 * Replaces Fusion's scroll bars and tooltips with shapes painted from the theme tokens and passes
 * the rest on to the proxied style. For a scroll bar, pixelMetric sets the width, subControlRect
 * computes the thumb, and drawComplexControl paints within that same rectangle, so the mouse grabs
 * what is seen. For a tooltip, polish attaches a mask and a palette, while drawPrimitive reads the
 * tokens at each paint. The palette is needed because the tip's text is not drawn here.
 */
#include "qk_ui/theme/qk_style.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <algorithm>

#include "qk_ui/theme/qk_color_tokens.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr int kBarThickness = 4;
constexpr int kBarMargin = 2;
constexpr int kMinThumb = 24;
constexpr int kTipPadding = 7;
constexpr double kTipRadius = 10;

// Rounds a tip's window with a mask: unlike a translucent window this needs
// no compositing manager, so no dark corners show on a desktop without one.
class TipShape : public QObject {
 public:
  explicit TipShape(QWidget* tip) : QObject(tip) { tip->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      auto* tip = static_cast<QWidget*>(watched);
      QPainterPath path;
      path.addRoundedRect(QRectF(tip->rect()), kTipRadius, kTipRadius);
      // QRegion takes whole-pixel points, so the curve is rounded to them. It is rebuilt on each
      // resize because a mask does not scale with the window.
      tip->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    // False lets the tip handle the event as usual.
    return false;
  }
};

void colourTip(QWidget* tip) {
  const QkColorTokens& t = QkStyleContext::qk(tip);
  QPalette pal = tip->palette();
  pal.setColor(QPalette::WindowText, t.color(QkColorRole::textPrimary));
  pal.setColor(QPalette::ToolTipText, t.color(QkColorRole::textPrimary));
  pal.setColor(QPalette::ToolTipBase, t.color(QkColorRole::overlay));
  tip->setPalette(pal);
  tip->update();
}

}  // namespace

QkStyle::QkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void QkStyle::install() {
  // A style needs a widget application; with a console or GUI-only one this does nothing.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (qobject_cast<QkStyle*>(QApplication::style())) return;
  QApplication::setStyle(new QkStyle);
}

int QkStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    // 4 + 2 * 2 = 8 pixels across, of which the thumb paints the middle 4.
    case PM_ScrollBarExtent: return kBarThickness + 2 * kBarMargin;
    case PM_ScrollBarSliderMin: return kMinThumb;
    case PM_ScrollView_ScrollBarSpacing: return 0;
    case PM_ToolTipLabelFrameWidth: return kTipPadding;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

int QkStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                       QStyleHintReturn* returnData) const {
  switch (hint) {
    case SH_ToolTipLabel_Opacity: return 255;
    case SH_ScrollBar_Transient: return 0;
    case SH_ScrollBar_ContextMenu: return 0;
    default: return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
}

QRect QkStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                              const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  // The cast yields null for a missing or different option, so the code below can rely on the
  // slider fields.
  if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
  // No arrow buttons: the groove is the whole bar, the thumb slides along it.
  const bool across = bar->orientation == Qt::Horizontal;
  const QRect r = bar->rect;
  const int length = across ? r.width() : r.height();
  const int range = bar->maximum - bar->minimum;
  int thumb = length;
  if (range > 0) {
    // The thumb takes the visible share of the content. With length 200, range 300 and page step
    // 100 it is 200 * 100 / 400 = 50. The product is taken in 64 bits because a long bar with a
    // large page step could overflow an int.
    thumb = int(qint64(length) * bar->pageStep / std::max(1, range + bar->pageStep));
    // A page step of 10 would give 200 * 10 / 310 = 6, raised to 24. On a bar shorter than 24 the
    // lower bound drops to the length, since clamp needs its bounds in order.
    thumb = std::clamp(thumb, std::min(kMinThumb, length), length);
  }
  // The start moves over what the thumb leaves free: in the first example, position 150 of 0..300
  // lands at 75 of 150, leaving 75 for each page area.
  const int start =
      range > 0 ? sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb,
                                          bar->upsideDown)
                : 0;
  auto along = [&](int from, int size) {
    return across ? QRect(r.left() + from, r.top(), size, r.height()) : QRect(r.left(), r.top() + from, r.width(), size);
  };
  switch (sub) {
    case SC_ScrollBarGroove: return r;
    case SC_ScrollBarSlider: return along(start, thumb);
    case SC_ScrollBarSubPage: return along(0, start);
    case SC_ScrollBarAddPage: return along(start + thumb, length - start - thumb);
    case SC_ScrollBarSubLine:
    case SC_ScrollBarAddLine:
    case SC_ScrollBarFirst:
    case SC_ScrollBarLast: return {};
    default: return QProxyStyle::subControlRect(control, option, sub, widget);
  }
}

void QkStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                 const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
  // Nothing to scroll: the thumb would fill the bar, so none is painted.
  if (bar->maximum <= bar->minimum) return;
  const QkColorTokens& t = QkStyleContext::qk(widget);
  const bool across = bar->orientation == Qt::Horizontal;
  QRectF thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
  thumb = across ? thumb.adjusted(1, kBarMargin, -1, -kBarMargin) : thumb.adjusted(kBarMargin, 1, -kBarMargin, -1);
  const bool active = bar->state & (State_Sunken | State_MouseOver);
  QColor color = t.color(QkColorRole::textSecondary);
  color.setAlphaF(active ? 0.8 : 0.55);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(color);
  painter->drawRoundedRect(thumb, kBarThickness / 2.0, kBarThickness / 2.0);
  painter->restore();
}

void QkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
  if (element != PE_PanelTipLabel) return QProxyStyle::drawPrimitive(element, option, painter, widget);
  const QkColorTokens& t = QkStyleContext::qk(widget);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(t.color(QkColorRole::borderStrong), 1));
  painter->setBrush(t.color(QkColorRole::overlay));
  // Half a pixel inwards centres the 1 px pen on whole pixels, so the border stays sharp and
  // inside the rectangle.
  painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), kTipRadius, kTipRadius);
  painter->restore();
}

void QkStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // Qt's tooltip class is private, so it is recognised by its class name.
  if (!widget->inherits("QTipLabel")) return;
  // The tip takes the theme of the widget it is shown for (its parent).
  if (!widget->findChild<TipShape*>(QString(), Qt::FindDirectChildrenOnly)) new TipShape(widget);
  colourTip(widget);
  // A tip shown again (Qt reuses it) follows a theme change meanwhile.
  qkOnThemeChange(widget, [widget] { colourTip(widget); });
  QkUiOptions tip;
  tip.weight = 500;
  widget->setFont(QkText::ui(12, tip).font);
}

}  // namespace qk
