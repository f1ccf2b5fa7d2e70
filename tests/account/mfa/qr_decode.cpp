/*
 * Reads a QR picture by undoing the encoder's steps. The image is reduced to dark and light
 * pixels, the code's box gives version and module size, and the module centres are sampled into a
 * grid. The format bits then give level and mask, which are needed to unmask the codewords, split
 * them into blocks and parse the segments. Nothing is returned when no code, no supported version,
 * no close format word or an unknown segment mode is found.
 */
#include "account/mfa/qr_decode.h"

#include <QColor>
#include <QPainter>
#include <vector>

namespace qk::test {

namespace {

using Grid = std::vector<std::vector<bool>>;  // [y][x], true = dark

// Error-correction codewords per block and block counts, versions 1-9,
// levels in format order L, M, Q, H.
constexpr int kEcc[4][10] = {{0, 7, 10, 15, 20, 26, 18, 20, 24, 30},
                             {0, 10, 16, 26, 18, 24, 16, 18, 22, 22},
                             {0, 13, 22, 18, 26, 18, 24, 18, 22, 20},
                             {0, 17, 28, 22, 16, 22, 28, 26, 26, 24}};
// Column 0 is unused, so the version is the index. Version 5 at level M has 2 blocks with 24
// correction words in each.
constexpr int kBlocks[4][10] = {{0, 1, 1, 1, 1, 1, 2, 2, 2, 2},
                                {0, 1, 1, 1, 2, 2, 4, 4, 4, 5},
                                {0, 1, 1, 2, 2, 4, 4, 6, 6, 8},
                                {0, 1, 1, 2, 4, 4, 4, 5, 6, 8}};

// Counts the modules left for codewords after the function patterns. Version 1 gives 208, so 26
// codewords; version 2 gives 359, so 44 codewords and 7 spare bits. From version 7 on, two version
// blocks take another 36.
int rawModules(int ver) {
  int r = (16 * ver + 128) * ver + 64;
  if (ver >= 2) {
    const int n = ver / 7 + 2;
    r -= (25 * n - 10) * n - 55;
    if (ver >= 7) r -= 36;
  }
  return r;
}

// Centre coordinates of the alignment patterns, the same for both axes. They are filled from the
// far end in even steps, with the first fixed at 6: version 7 (side 45, step 16) gives 6, 22, 38.
std::vector<int> alignment(int ver, int size) {
  if (ver == 1) return {};
  const int n = ver / 7 + 2;
  const int step = (ver * 4 + n * 2 + 1) / (n * 2 - 2) * 2;
  std::vector<int> r(static_cast<size_t>(n));
  r[0] = 6;
  for (int i = n - 1, pos = size - 7; i >= 1; --i, pos -= step) r[size_t(i)] = pos;
  return r;
}

// True where the encoder flipped the module; x is the column and y the row.
bool masked(int mask, int x, int y) {
  switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return x * y % 2 + x * y % 3 == 0;
    case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
    default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
  }
}

// Appends the ten check bits to five data bits and applies the fixed XOR. Data 0, which is level M
// with mask 0, gives 0x5412.
int formatBits(int data) {
  int rem = data;
  for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
  return ((data << 10) | rem) ^ 0x5412;
}

}  // namespace

std::optional<QrDecoded> decodeQrImage(const QImage& source) {
  // Transparent parts (the rounded corners) read as white.
  QImage img(source.size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    p.drawImage(0, 0, source);
  }
  // Dark pixels reached from the edge (what shows around the rounded
  // corners) are background: the quiet zone keeps the code's own modules
  // apart from the edge.
  const int w = img.width(), h = img.height();
  std::vector<uint8_t> isDark(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) isDark[size_t(y) * size_t(w) + size_t(x)] = qGray(img.pixel(x, y)) < 128;
  std::vector<std::pair<int, int>> stack;
  // The fill starts from all four edges. Positions outside the image are dropped when popped, so
  // neighbours can be pushed unchecked.
  for (int x = 0; x < w; ++x) stack.insert(stack.end(), {{x, 0}, {x, h - 1}});
  for (int y = 0; y < h; ++y) stack.insert(stack.end(), {{0, y}, {w - 1, y}});
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    if (x < 0 || y < 0 || x >= w || y >= h || !isDark[size_t(y) * size_t(w) + size_t(x)]) continue;
    // Clearing the pixel also marks it as visited, which is what ends the fill.
    isDark[size_t(y) * size_t(w) + size_t(x)] = 0;
    stack.insert(stack.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  auto dark = [&](int x, int y) { return isDark[size_t(y) * size_t(w) + size_t(x)] != 0; };
  // Bounding box of the dark pixels.
  int left = img.width(), top = img.height(), right = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (dark(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return std::nullopt;
  // The top-left finder's first row is 7 modules of dark.
  int run = 0;
  while (left + run <= right && dark(left + run, top)) ++run;
  // The finder gives a rough module; the nearest valid side fixes it.
  const double rough = run / 7.0;
  // For a version 4 code 150 pixels wide the run is 32, so the module is about 4.57 and the side
  // about 32.8 modules. (32.8 - 17) / 4 is 3.95, which rounds to 4.
  const int ver = int(std::lround(((right - left + 1) / rough - 17) / 4.0));
  if (ver < 1) return std::nullopt;
  const int size = 17 + 4 * ver;
  // Taken from the whole width, so the rounding error of the finder's run does not add up across
  // the grid.
  const double module = (right - left + 1) / double(size);
  if (ver > 9) return std::nullopt;
  Grid g(static_cast<size_t>(size), std::vector<bool>(static_cast<size_t>(size)));
  // The half module added to each index puts the sample in the middle, away from the edges between
  // modules.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      g[size_t(y)][size_t(x)] = dark(left + int((x + 0.5) * module), top + int((y + 0.5) * module));
  auto at = [&](int x, int y) { return bool(g[size_t(y)][size_t(x)]); };

  // Format: 15 bits beside the top-left finder; pick the nearest valid word.
  int bits = 0;
  for (int i = 0; i <= 5; ++i) bits |= at(8, i) << i;
  // Row 6 and column 6 carry the timing pattern, so the format bits jump over them.
  bits |= at(8, 7) << 6;
  bits |= at(8, 8) << 7;
  bits |= at(7, 8) << 8;
  for (int i = 9; i < 15; ++i) bits |= at(14 - i, 8) << i;
  int best = -1, bestDistance = 99;
  for (int d = 0; d < 32; ++d) {
    const int distance = __builtin_popcount(unsigned(formatBits(d) ^ bits));
    if (distance < bestDistance) bestDistance = distance, best = d;
  }
  // Valid format words differ in at least 7 bits, so with up to 3 wrong bits the nearest word is
  // the only candidate.
  if (bestDistance > 3) return std::nullopt;
  const int eclBits = best >> 3, mask = best & 7;
  const int levelIndex = eclBits == 1 ? 0 : eclBits == 0 ? 1 : eclBits == 3 ? 2 : 3;  // L M Q H

  // Function modules.
  Grid fn(static_cast<size_t>(size), std::vector<bool>(static_cast<size_t>(size)));
  auto mark = [&](int x0, int y0, int w, int h) {
    for (int y = std::max(0, y0); y < std::min(size, y0 + h); ++y)
      for (int x = std::max(0, x0); x < std::min(size, x0 + w); ++x) fn[size_t(y)][size_t(x)] = true;
  };
  // The three corner areas cover the finders, their light borders and the format bits; the two
  // lines after them are the timing patterns.
  mark(0, 0, 9, 9);
  mark(size - 8, 0, 8, 9);
  mark(0, size - 8, 9, 8);
  mark(0, 6, size, 1);
  mark(6, 0, 1, size);
  const std::vector<int> pos = alignment(ver, size);
  const int n = int(pos.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // These three positions fall on the finders, where no alignment pattern is drawn.
      if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
      mark(pos[size_t(i)] - 2, pos[size_t(j)] - 2, 5, 5);
    }
  if (ver >= 7) {
    mark(size - 11, 0, 3, 6);
    mark(0, size - 11, 6, 3);
  }

  // Codewords in the zigzag order.
  const int raw = rawModules(ver) / 8;
  std::vector<uint8_t> words(static_cast<size_t>(raw));
  int bit = 0;
  for (int r = size - 1; r >= 1; r -= 2) {
    // Column 6 is all timing pattern, so the pairs left of it shift by one: after 8 and 7 come 5
    // and 4.
    if (r == 6) r = 5;
    for (int v = 0; v < size; ++v)
      for (int j = 0; j < 2; ++j) {
        const int x = r - j;
        // The first pair runs upward and the direction then alternates. The test on r still holds
        // after the shift: 8 goes up, 5 goes down.
        const bool upward = ((r + 1) & 2) == 0;
        const int y = upward ? size - 1 - v : v;
        // Function modules hold no data, and the spare bits after the last whole codeword are
        // ignored.
        if (fn[size_t(y)][size_t(x)] || bit >= raw * 8) continue;
        // Comparing with the mask undoes the flip; bits fill each codeword from the highest down.
        if (at(x, y) != masked(mask, x, y)) words[size_t(bit >> 3)] |= uint8_t(1 << (7 - (bit & 7)));
        ++bit;
      }
  }

  // Undo the interleaving; keep the data part of each block.
  const int blocks = kBlocks[levelIndex][ver], ecc = kEcc[levelIndex][ver];
  // Version 5 at level Q has 134 words in 4 blocks: 2 short ones of 33 and 2 long ones of 34. With
  // 18 correction words each, they hold 15, 15, 16 and 16 data words.
  const int shortBlocks = blocks - raw % blocks, shortLen = raw / blocks;
  std::vector<uint8_t> data;
  int k = 0;
  {
    std::vector<std::vector<uint8_t>> bl(static_cast<size_t>(blocks));
    const int longLen = shortLen + 1;
    for (int i = 0; i < longLen; ++i)
      for (int b = 0; b < blocks; ++b) {
        const bool isShort = b < shortBlocks;
        // Short blocks have one data word less, so in this round only the long blocks take a word.
        // Without the skip, the words after it would land in the wrong blocks.
        if (isShort && i == shortLen - ecc) continue;  // the placeholder
        if (isShort && i >= longLen) continue;
        if (k < raw) bl[size_t(b)].push_back(words[size_t(k++)]);
      }
    for (int b = 0; b < blocks; ++b) {
      const int dataLen = shortLen - ecc + (b >= shortBlocks ? 1 : 0);
      data.insert(data.end(), bl[size_t(b)].begin(), bl[size_t(b)].begin() + dataLen);
    }
  }

  // Segments.
  size_t p = 0;
  // Reads the highest bit first and moves p on. Past the end it yields zeros, so no read goes
  // outside the data.
  auto read = [&](int count) {
    int v = 0;
    for (int i = 0; i < count; ++i, ++p) {
      const size_t byte = p >> 3;
      const int b = byte < data.size() ? (data[byte] >> (7 - (p & 7))) & 1 : 0;
      v = (v << 1) | b;
    }
    return v;
  };
  const size_t total = data.size() * 8;
  QByteArray bytes;
  static const char* kAlnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
  while (p + 4 <= total) {
    const int mode = read(4);
    if (mode == 0) break;
    if (mode == 4) {
      // Eight count bits hold for versions 1 to 9; later versions use a longer count, another
      // reason for the version limit.
      const int count = read(8);
      for (int i = 0; i < count; ++i) bytes.append(char(read(8)));
    } else if (mode == 1) {
      int count = read(10);
      // Three digits share ten bits. The padding restores leading zeros: 007 is stored as 7.
      for (; count >= 3; count -= 3) bytes.append(QByteArray::number(read(10)).rightJustified(3, '0'));
      if (count == 2) bytes.append(QByteArray::number(read(7)).rightJustified(2, '0'));
      if (count == 1) bytes.append(QByteArray::number(read(4)));
    } else if (mode == 2) {
      int count = read(9);
      for (; count >= 2; count -= 2) {
        // Two characters share eleven bits as first * 45 + second: "AB" is 10 * 45 + 11 = 461.
        const int v = read(11);
        bytes.append(kAlnum[v / 45]).append(kAlnum[v % 45]);
      }
      if (count == 1) bytes.append(kAlnum[read(6)]);
    } else {
      return std::nullopt;
    }
  }
  return QrDecoded{QString::fromUtf8(bytes), "LMQH"[levelIndex], ver};
}

}  // namespace qk::test
