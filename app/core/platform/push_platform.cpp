/*
 * Names the push permissions and answers every push question for a platform without push, each
 * task finishing without waiting on anything.
 */
#include "core/platform/push_platform.h"

namespace qk {

QString toString(PushPermission permission) {
  switch (permission) {
    case PushPermission::unsupported: return QStringLiteral("PushPermission.unsupported");
    case PushPermission::notAsked: return QStringLiteral("PushPermission.notAsked");
    case PushPermission::denied: return QStringLiteral("PushPermission.denied");
    case PushPermission::granted: return QStringLiteral("PushPermission.granted");
  }
  // Reached only by a value outside the enum; without a default case, compilers can warn when a
  // new enumerator is not handled.
  return {};
}

QCoro::Task<std::optional<QString>> NoPushPlatform::token() { co_return std::nullopt; }

QCoro::Task<PushPermission> NoPushPlatform::permission() { co_return PushPermission::unsupported; }

QCoro::Task<PushPermission> NoPushPlatform::requestPermission() {
  co_return PushPermission::unsupported;
}

QCoro::Task<void> NoPushPlatform::openSystemSettings() { co_return; }

}  // namespace qk
