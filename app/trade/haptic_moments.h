#pragma once

// Turns trading events into haptic moments: a fill, a position closed by
// its stop loss or take profit, a refused order or close the user sent,
// and the account falling into margin call or stop-out. It only decides
// when; Haptics decides whether and how a moment is felt.

#include <QHash>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/haptics.h"
#include "core/observable.h"
#include "qk_ui/components/qk_lifetime.h"
#include "trade/outbox_entry.h"
#include "trade/server_messages.h"

namespace qk {

class HapticMoments {
 public:
  static constexpr size_t kFeltMax = 200;

  HapticMoments(std::shared_ptr<const Haptics> haptics, ServerMessageStream messages);
  ~HapticMoments();
  HapticMoments(const HapticMoments&) = delete;
  HapticMoments& operator=(const HapticMoments&) = delete;

  void watchOutbox(Observable<OutboxList>& entries);
  void dispose();

 private:
  // Ids in the order they were felt, at most kFeltMax.
  class FeltIds {
   public:
    // True when the id was new.
    bool add(uint64_t id);
    void clear();

   private:
    std::deque<uint64_t> _order;
    std::set<uint64_t> _ids;
  };

  void _onMessage(const v0::ServerMessage& m);
  void _noteStatus(v0::AccountStatus status);
  void _fire(HapticMoment moment);

  std::shared_ptr<const Haptics> _haptics;
  std::function<void()> _sub;
  std::vector<std::function<void()>> _watchers;
  std::optional<v0::AccountStatus> _lastStatus;
  FeltIds _deals;
  FeltIds _closes;
  QObject _context;
  bool _disposed = false;
  QkLifetime _life;
};

}  // namespace qk
