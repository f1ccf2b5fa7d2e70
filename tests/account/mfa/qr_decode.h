#pragma once

// A small QR reader for the tests: reads an upright, unblurred picture of a
// code (as the app draws it), versions 1 to 9, byte, numeric and
// alphanumeric segments. Checks the format bits; trusts the data (the
// picture is exact, so no error correction is needed).

#include <QImage>
#include <QString>
#include <optional>

namespace qk::test {

struct QrDecoded {
  QString text;
  char level = '?';  // 'L', 'M', 'Q' or 'H'
  int version = 0;
};

std::optional<QrDecoded> decodeQrImage(const QImage& image);

}  // namespace qk::test
