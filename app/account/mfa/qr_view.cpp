/*
 * Turns a text into a grid of QR modules and paints that grid from a cached image. A paint asks
 * picture() for the image, which first has the matrix encoded if the text is new, then redraws
 * only when the image is missing or its colours or pixel ratio differ. setData() just marks the
 * matrix stale, so the encoding falls to the next paint and matrix() gives the old code until
 * then.
 */
#include "account/mfa/qr_view.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <qrcodegen/qrcodegen.hpp>

#include "qk_ui/theme/qk_color_tokens.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {
constexpr int kQuietModules = 4;
constexpr double kRadius = 12;
}  // namespace

QrMatrix encodeQr(const QString& text) {
  QrMatrix m;
  try {
    const QByteArray utf8 = text.toUtf8();
    const std::vector<qrcodegen::QrSegment> segments = qrcodegen::QrSegment::makeSegments(utf8.constData());
    // boostEcl false: the level stays M even where a higher one would fit.
    const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeSegments(
        segments, qrcodegen::QrCode::Ecc::MEDIUM, qrcodegen::QrCode::MIN_VERSION, qrcodegen::QrCode::MAX_VERSION,
        -1, false);
    m.side = qr.getSize();
    m.dark.resize(size_t(m.side) * size_t(m.side));
    for (int y = 0; y < m.side; ++y)
      for (int x = 0; x < m.side; ++x) m.dark[size_t(y) * size_t(m.side) + size_t(x)] = qr.getModule(x, y);
  } catch (const qrcodegen::data_too_long&) {
    // Side 0 makes picture() skip the module loop, so a text that does not fit shows as a plain
    // rounded card.
    m = {};
  }
  return m;
}

QrView::QrView(const QString& data, double size, const QString& semanticLabel, QWidget* parent)
    : QWidget(parent), _data(data), _size(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(semanticLabel);
  setProperty("qkImage", true);
}

void QrView::setData(const QString& data) {
  if (data == _data) return;
  _data = data;
  _encoded = false;
  update();
}

QSize QrView::sizeHint() const {
  const int side = int(std::ceil(_size));
  return {side, side};
}

void QrView::ensureEncoded() {
  if (_encoded) return;
  _matrix = encodeQr(_data);
  _encoded = true;
  ++_encodes;
  // Dropping the image makes picture() redraw even when colours and pixel ratio are unchanged.
  _picture = QImage();
}

const QImage& QrView::picture() {
  ensureEncoded();
  // Light palette whatever the theme, with the accent in force.
  const QkColorTokens light = QkColorTokens::light(QkStyleContext::qk(this).accent);
  const qreal dpr = devicePixelRatioF();
  if (!_picture.isNull() && _pictureFill == light.surface && _pictureInk == light.textPrimary && _pictureDpr == dpr)
    return _picture;
  ++_renders;
  _pictureFill = light.surface;
  _pictureInk = light.textPrimary;
  _pictureDpr = dpr;
  const double side = std::min(width(), height());
  // Sized in device pixels: a side of 200 at ratio 1.5 gives 300 by 300. The ratio set on the
  // image lets the painter below go on in logical units.
  _picture = QImage(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))), QImage::Format_ARGB32_Premultiplied);
  _picture.setDevicePixelRatio(dpr);
  _picture.fill(Qt::transparent);
  QPainter p(&_picture);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(0, 0, side, side), kRadius, kRadius);
  p.fillPath(rounded, QColor::fromRgba(light.surface));
  if (_matrix.side > 0) {
    // Smoothing would leave pale seams between neighbouring modules whose edges fall inside a
    // pixel.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The quiet zone counts on both sides: 25 modules in a side of 198 give 198 / 33 = 6 each, and
    // the first dark column can start at 4 * 6 = 24.
    const double module = side / double(_matrix.side + 2 * kQuietModules);
    const QColor ink = QColor::fromRgba(light.textPrimary);
    for (int y = 0; y < _matrix.side; ++y) {
      for (int x = 0; x < _matrix.side; ++x) {
        if (!_matrix.at(x, y)) continue;
        p.fillRect(QRectF((x + kQuietModules) * module, (y + kQuietModules) * module, module, module), ink);
      }
    }
  }
  return _picture;
}

void QrView::paintEvent(QPaintEvent*) {
  const QImage& img = picture();
  QPainter p(this);
  p.drawImage(QPointF(0, 0), img);
}

}  // namespace qk
