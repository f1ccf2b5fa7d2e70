/*
 * Makes random and time-ordered UUIDs and writes them as text. The generator keeps its last
 * timestamp and random part, and nextBytes() either draws afresh for a later millisecond or counts
 * up from them.
 */
#include "core/uuid.h"

#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

#include "core/clock.h"

namespace qk {

namespace {

constexpr uint64_t kMaxMs = (uint64_t(1) << 48) - 1;
constexpr uint16_t kRandAMask = 0x0FFF;
constexpr uint64_t kRandBMask = (uint64_t(1) << 62) - 1;

}  // namespace

QString newUuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

UuidV7Generator::UuidV7Generator(const Clock& clock) : _clock(clock) {}

std::array<uint8_t, 16> UuidV7Generator::nextBytes() {
  const int64_t nowUs = _clock.nowUs();
  // Times at or before the epoch count as 0, and later ones are held to the 48 bits the id has
  // room for.
  uint64_t ms = nowUs <= 0 ? 0 : std::min<uint64_t>(uint64_t(nowUs / 1000), kMaxMs);
  if (!_started || ms > _lastMs) {
    QRandomGenerator* rng = QRandomGenerator::system();
    _randA = uint16_t(rng->generate() & kRandAMask);
    _randB = rng->generate64() & kRandBMask;
    _lastMs = ms;
    _started = true;
  } else {
    // Same millisecond, or the clock stepped back: stay on the last
    // timestamp and count the 74-bit random part up by one.
    if (_randB < kRandBMask) {
      ++_randB;
    } else {
      // Carries like an adder: a full low part goes to 0 and raises _randA, and when that is full
      // too the timestamp moves on by one, ahead of the clock.
      _randB = 0;
      if (_randA < kRandAMask) {
        ++_randA;
      } else {
        _randA = 0;
        if (_lastMs < kMaxMs) ++_lastMs;
      }
    }
  }

  std::array<uint8_t, 16> b{};
  // Big-endian, so that byte order is time order: the shifts run 40, 32, down to 0.
  for (int i = 0; i < 6; ++i) b[i] = uint8_t(_lastMs >> (40 - 8 * i));
  b[6] = uint8_t(0x70 | (_randA >> 8));  // version 7
  b[7] = uint8_t(_randA);
  // _randB has 62 bits, so the shift leaves six, which fit below the two variant bits.
  b[8] = uint8_t(0x80 | (_randB >> 56));  // variant 10
  for (int i = 9; i < 16; ++i) b[i] = uint8_t(_randB >> (8 * (15 - i)));
  return b;
}

QString UuidV7Generator::next() { return uuidText(nextBytes()); }

QString uuidText(const std::array<uint8_t, 16>& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  QString out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens before these bytes give the groups 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.append(QLatin1Char('-'));
    out.append(QLatin1Char(kHex[bytes[i] >> 4]));
    out.append(QLatin1Char(kHex[bytes[i] & 0x0F]));
  }
  return out;
}

}  // namespace qk
