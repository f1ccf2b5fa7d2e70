/*
 * Decides whether the label and the IP allow list typed for a new key are acceptable, without
 * keeping any state. The list text is split into lines, and each line is checked as an address
 * with an optional prefix length. A colon in the address selects the IPv6 parser, which reads its
 * hexadecimal groups through a helper and hands a dotted tail back to the IPv4 parser. The parsers
 * answer with bytes in network order or with nothing, and the checks turn that into true or false.
 */
#include "settings/api_key_rules.h"

#include <vector>

namespace qk {

namespace {

// Compares with the ASCII range because QChar::isDigit also accepts digits of other scripts.
bool asciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int hexValue(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

// Hexadecimal groups, optionally ending in a dotted IPv4 tail.
std::optional<std::vector<uint8_t>> groups(const QString& part, bool tailAllowed) {
  std::vector<uint8_t> out;
  // Nothing before or after "::" is valid, as in "::1", and adds no bytes.
  if (part.isEmpty()) return out;
  const QStringList items = part.split(u':');
  for (qsizetype i = 0; i < items.size(); ++i) {
    const QString& g = items[i];
    // Catches stray colons: "1:::2" splits at "::" into "1" and ":2", whose first group is empty.
    if (g.isEmpty()) return std::nullopt;
    if (g.contains(u'.')) {
      // A dotted part must be the last group of the address. It fills four bytes, the room of two
      // hexadecimal groups.
      if (!tailAllowed || i != items.size() - 1) return std::nullopt;
      const auto v4 = parseIpv4(g);
      if (!v4) return std::nullopt;
      out.insert(out.end(), v4->begin(), v4->end());
      continue;
    }
    if (g.size() > 4) return std::nullopt;
    int value = 0;
    for (QChar c : g) {
      const int h = hexValue(c);
      if (h < 0) return std::nullopt;
      value = value * 16 + h;
    }
    // High byte first: "db8" becomes 0x0D, 0xB8.
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value & 0xFF));
  }
  return out;
}

}  // namespace

bool isForbiddenLabelRune(char32_t r) {
  struct Range {
    char32_t from, to;
  };
  // Both ends of a range are included. The zero width joiner U+200D lies in 200B to 200F, so emoji
  // sequences built with it are refused.
  static constexpr Range ranges[] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
      {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  for (const Range& range : ranges)
    if (r >= range.from && r <= range.to) return true;
  return false;
}

bool apiKeyLabelOk(const QString& label) {
  // Counts code points, not UTF-16 units: an emoji stored as a surrogate pair counts once, and the
  // ranges above U+FFFF can be matched.
  const QList<uint> points = label.toUcs4();
  if (points.isEmpty() || points.size() > kApiKeyLabelMax) return false;
  for (uint p : points)
    if (isForbiddenLabelRune(char32_t(p))) return false;
  return true;
}

QStringList ipEntriesOf(const QString& text) {
  QStringList out;
  for (const QString& line : text.split(u'\n')) {
    // Trimming also removes the carriage return left by Windows line ends.
    const QString t = line.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

std::optional<std::array<uint8_t, 4>> parseIpv4(const QString& text) {
  const QStringList parts = text.split(u'.');
  if (parts.size() != 4) return std::nullopt;
  std::array<uint8_t, 4> out{};
  for (int i = 0; i < 4; ++i) {
    const QString& p = parts[i];
    if (p.isEmpty() || p.size() > 3) return std::nullopt;
    for (QChar c : p)
      if (!asciiDigit(c)) return std::nullopt;
    // Refuses leading zeros, since "010" can be read as 8 or as 10; a lone "0" passes.
    if (p.size() > 1 && p[0] == u'0') return std::nullopt;
    const int v = p.toInt();
    if (v > 255) return std::nullopt;
    out[i] = uint8_t(v);
  }
  return out;
}

std::optional<std::array<uint8_t, 16>> parseIpv6(const QString& text) {
  const QStringList halves = text.split(QStringLiteral("::"));
  if (halves.size() > 2) return std::nullopt;
  const bool elided = halves.size() == 2;
  // With "::" present the head does not end the address, so a dotted tail is allowed only in the
  // second half.
  const auto head = groups(halves[0], !elided);
  if (!head) return std::nullopt;
  std::vector<uint8_t> tail;
  if (elided) {
    const auto t = groups(halves[1], true);
    if (!t) return std::nullopt;
    tail = *t;
  }
  const size_t given = head->size() + tail.size();
  // "::" must stand for at least one group of two bytes, hence at most 14 given bytes; without it
  // all 16 must be written out.
  if (elided ? given > 14 : given != 16) return std::nullopt;
  std::array<uint8_t, 16> out{};
  std::copy(head->begin(), head->end(), out.begin());
  // The tail is aligned to the end and the gap stays zero: for "2001:db8::1" the head fills bytes
  // 0 to 3 and the tail bytes 14 and 15.
  std::copy(tail.begin(), tail.end(), out.end() - qsizetype(tail.size()));
  return out;
}

bool apiKeyIpEntryOk(const QString& entry) {
  // Splits at the first slash; a second one ends up in the prefix and fails the digit test.
  const qsizetype slash = entry.indexOf(u'/');
  const QString address = slash < 0 ? entry : entry.left(slash);
  std::vector<uint8_t> bytes;
  if (address.contains(u':')) {
    const auto v6 = parseIpv6(address);
    if (!v6) return false;
    bytes.assign(v6->begin(), v6->end());
  } else {
    const auto v4 = parseIpv4(address);
    if (!v4) return false;
    bytes.assign(v4->begin(), v4->end());
  }
  const int width = int(bytes.size()) * 8;
  if (slash >= 0) {
    const QString prefix = entry.mid(slash + 1);
    if (prefix.isEmpty() || prefix.size() > 3) return false;
    for (QChar c : prefix)
      if (!asciiDigit(c)) return false;
    const int length = prefix.toInt();
    if (length > width) return false;
    for (int bit = length; bit < width; ++bit)
      if (bytes[size_t(bit / 8)] & (0x80 >> (bit % 8))) return false;
  }
  if (bytes.size() == 16) {
    bool mapped = bytes[10] == 255 && bytes[11] == 255;
    for (int i = 0; i < 10 && mapped; ++i) mapped = bytes[size_t(i)] == 0;
    if (mapped) return false;
  }
  return true;
}

bool apiKeyIpTextOk(const QString& text) {
  const QStringList entries = ipEntriesOf(text);
  if (entries.size() > kApiKeyIpMaxEntries) return false;
  for (const QString& e : entries)
    if (!apiKeyIpEntryOk(e)) return false;
  return true;
}

}  // namespace qk
