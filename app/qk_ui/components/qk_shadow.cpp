/*
 * Paints the shadows of rounded boxes and tells how far they reach outside the box. A blurred
 * shadow goes through a cached black mask that is tinted on each paint, while one without blur is
 * drawn straight as a rounded rectangle. Mask padding and reported extent rest on the same sigma.
 * The overlay effect takes its values from the theme and leaves the drawing to Qt.
 */
#include "qk_ui/components/qk_shadow.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <cmath>
#include <vector>

#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

double sigmaFor(double blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }

// Three box passes per axis approximate a Gaussian of the given sigma.
void boxBlurAlpha(QImage& img, double sigma) {
  // Changes the alpha bytes in place and leaves the colour bytes alone. A sigma of 4 gives r = 4,
  // so each pass averages 9 pixels.
  const int w = img.width(), h = img.height();
  const int r = std::max(1, int(std::round((std::sqrt(12.0 * sigma * sigma / 3.0 + 1) - 1) / 2)));
  std::vector<int> line(std::max(w, h));
  auto pass = [&](bool horizontal) {
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    for (int l = 0; l < lines; ++l) {
      auto at = [&](int i) -> uchar& {
        return horizontal ? img.scanLine(l)[i * 4 + 3] : img.scanLine(i)[l * 4 + 3];
      };
      // The pass overwrites the row it reads, so the window sums need this copy of the old values.
      for (int i = 0; i < n; ++i) line[i] = at(i);
      int sum = 0;
      for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? line[i] : 0;
      // The window slides by one add and one subtract; pixels outside the image count as 0. With r
      // = 1, the row 0 0 255 0 0 becomes 0 85 85 85 0.
      for (int i = 0; i < n; ++i) {
        at(i) = uchar(sum / (2 * r + 1));
        const int add = i + r + 1, sub = i - r;
        if (add < n) sum += line[add];
        if (sub >= 0) sum -= line[sub];
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}

QImage shadowImage(const QSizeF& box, double radius, const QkShadow& s, qreal dpr, QPointF* origin) {
  const double sigma = sigmaFor(s.blurRadius);
  const double margin = std::ceil(3 * sigma) + 1;
  const QSizeF shape(box.width() + 2 * s.spread, box.height() + 2 * s.spread);
  const QSize px = (QSizeF(shape.width() + 2 * margin, shape.height() + 2 * margin) * dpr).toSize();
  *origin = QPointF(-s.spread - margin, -s.spread - margin);
  // Colour and offset stay out of the key because the mask holds neither, so shadows differing
  // only in those share an entry. The origin is set before the lookup, so a hit returns it too.
  const QString key = QStringLiteral("%1x%2 r%3 b%4 s%5 d%6")
                          .arg(box.width()).arg(box.height()).arg(radius).arg(s.blurRadius)
                          .arg(s.spread).arg(dpr);
  static QCache<QString, QImage> cache(64);
  if (QImage* hit = cache.object(key)) return *hit;
  QImage img(px, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  {
    QPainter ip(&img);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.scale(dpr, dpr);
    ip.setPen(Qt::NoPen);
    ip.setBrush(Qt::black);
    const double r = std::max(0.0, radius + s.spread);
    ip.drawRoundedRect(QRectF(QPointF(margin, margin), shape), r, r);
  }
  if (sigma > 0) boxBlurAlpha(img, sigma * dpr);
  img.setDevicePixelRatio(dpr);
  cache.insert(key, new QImage(img));
  return img;
}

}  // namespace

void qkPaintBoxShadows(QPainter& p, const QRectF& box, double radius, const QList<QkShadow>& shadows) {
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  for (const QkShadow& s : shadows) {
    if (s.blurRadius <= 0) {
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(s.color));
      const double r = std::max(0.0, radius + s.spread);
      p.drawRoundedRect(box.adjusted(-s.spread, -s.spread, s.spread, s.spread).translated(s.offset), r, r);
      p.restore();
      continue;
    }
    QPointF origin;
    QImage mask = shadowImage(box.size(), radius, s, dpr, &origin);
    // Colour the mask: keep its alpha, paint the shadow colour through it.
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(dpr);
    tinted.fill(Qt::transparent);
    {
      QPainter tp(&tinted);
      tp.drawImage(0, 0, mask);
      tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tp.fillRect(QRectF(QPointF(0, 0), QSizeF(mask.size()) / dpr), QColor::fromRgba(s.color));
    }
    p.drawImage(box.topLeft() + origin + s.offset, tinted);
  }
}

QMarginsF qkShadowExtent(const QList<QkShadow>& shadows) {
  QMarginsF m;
  for (const QkShadow& s : shadows) {
    // Blur 10, no spread and offset (0, 4) give 19 px at the sides, 15 at the top and 23 at the
    // bottom. The margins start at 0, so none turns negative.
    const double reach = s.spread + (s.blurRadius > 0 ? std::ceil(3 * sigmaFor(s.blurRadius)) : 0);
    m.setLeft(std::max(m.left(), reach - s.offset.x()));
    m.setRight(std::max(m.right(), reach + s.offset.x()));
    m.setTop(std::max(m.top(), reach - s.offset.y()));
    m.setBottom(std::max(m.bottom(), reach + s.offset.y()));
  }
  return m;
}

QkOverlayShadowEffect::QkOverlayShadowEffect(QWidget* owner)
    : QGraphicsDropShadowEffect(owner), _owner(owner) {
  // The theme must supply at least one overlay shadow; only the first is taken, without its
  // spread.
  const QkShadow s = QkStyleContext::qk(owner).overlayShadow().first();
  setOffset(s.offset);
  setBlurRadius(s.blurRadius);
  setColor(QColor::fromRgba(s.color));
}

// Only the colour follows the theme; offset and blur radius stay as the constructor read them.
void QkOverlayShadowEffect::draw(QPainter* painter) {
  const QColor want = QColor::fromRgba(QkStyleContext::qk(_owner).overlayShadow().first().color);
  if (color() != want) setColor(want);
  QGraphicsDropShadowEffect::draw(painter);
}

}  // namespace qk
