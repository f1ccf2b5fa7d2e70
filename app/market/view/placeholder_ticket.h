#pragma once

// Stands in the ticket dock for the order ticket until order entry exists:
// it names the symbol, the side and the volume it was asked for.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "qk/v0/trading.pb.h"

namespace qk {

class PlaceholderTicket : public QWidget {
  Q_OBJECT
 public:
  PlaceholderTicket(const QString& symbol, std::optional<v0::Side> side, std::optional<int64_t> volume,
                    QWidget* parent = nullptr);
  QString text() const { return _text; }

 private:
  QString _text;
};

}  // namespace qk
