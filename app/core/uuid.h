#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace qk {

class Clock;

// A new random (version 4) UUID in its text form: lower case, hyphens,
// no braces ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
QString newUuidV4();

// Makes time-ordered (version 7) UUIDs: 48 bits of Unix milliseconds from
// the clock, the version and variant bits, and 74 random bits. Ids from one
// generator are strictly increasing even within one millisecond or when
// the wall clock steps back: the random part is then incremented instead.
class UuidV7Generator {
 public:
  explicit UuidV7Generator(const Clock& clock);

  QString next();
  // The 16 bytes of the next id, big-endian as on the wire.
  std::array<uint8_t, 16> nextBytes();

 private:
  const Clock& _clock;
  uint64_t _lastMs = 0;
  uint16_t _randA = 0;  // 12 bits
  uint64_t _randB = 0;  // 62 bits
  bool _started = false;
};

// Text form of 16 UUID bytes, lower case with hyphens.
QString uuidText(const std::array<uint8_t, 16>& bytes);

}  // namespace qk
