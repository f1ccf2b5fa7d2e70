#pragma once

// A QR code drawn dark on light in both themes: encoded once per text at
// error-correction level M in the smallest version that holds it, with a
// quiet zone of 4 modules.

#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

namespace qk {

// The modules of one QR code, row by row; true is dark.
struct QrMatrix {
  int side = 0;
  std::vector<bool> dark;
  bool at(int x, int y) const { return dark[size_t(y) * size_t(side) + size_t(x)]; }
  bool operator==(const QrMatrix&) const = default;
};

// Level M exactly (never raised), any version, the encoder's own mode and
// mask. An empty matrix when the text does not fit.
QrMatrix encodeQr(const QString& text);

class QrView : public QWidget {
  Q_OBJECT
 public:
  QrView(const QString& data, double size, const QString& semanticLabel, QWidget* parent = nullptr);

  void setData(const QString& data);
  QString data() const { return _data; }
  const QrMatrix& matrix() const { return _matrix; }
  // Times the text was encoded (once per distinct text).
  int encodeCount() const { return _encodes; }
  // Times the picture was drawn afresh (the matrix or the colours changed).
  int renderCount() const { return _renders; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void ensureEncoded();
  const QImage& picture();

  QString _data;
  double _size;
  bool _encoded = false;
  QrMatrix _matrix;
  QImage _picture;
  QRgb _pictureFill = 0, _pictureInk = 0;
  qreal _pictureDpr = 0;
  int _encodes = 0;
  int _renders = 0;
};

}  // namespace qk
