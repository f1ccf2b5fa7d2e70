#pragma once

#include <QByteArray>

#include <cctype>
#include <string>
#include <string_view>

namespace qk::test {

// Bytes written as hex pairs with 'quoted ASCII' runs, spaces ignored:
// "0A 02 'k1'" is 0x0A 0x02 0x6B 0x31.
inline QByteArray wireBytes(std::string_view text) {
  QByteArray out;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '\'') {
      const size_t end = text.find('\'', i + 1);
      out.append(text.data() + i + 1, qsizetype(end - i - 1));
      i = end + 1;
    } else {
      out.append(char(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

inline std::string hex(const QByteArray& bytes) { return bytes.toHex(' ').toUpper().toStdString(); }

}  // namespace qk::test
