#pragma once

// The account figures under the trade table, taken from the positions view.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "qk/v0/envelope.pb.h"
#include "trade/positions_store.h"

namespace qk {

struct AccountFigures {
  std::shared_ptr<const v0::AccountUpdate> account;  // none before the first
  std::optional<int64_t> floatingProfitE8;            // none until the positions are loaded
  std::optional<int64_t> swapE8;
  bool operator==(const AccountFigures&) const = default;
};

AccountFigures accountFiguresOf(const PositionsView& view);

// True when the new figures must show at once rather than at the display
// rate: the first account, another account, or a sum just become known.
bool accountFiguresShownAtOnce(const AccountFigures& shown, const AccountFigures& next);

// The margin level with 2 decimals and "%"; "—" without an account or margin.
QString marginLevelFigure(const v0::AccountUpdate* account);

}  // namespace qk
