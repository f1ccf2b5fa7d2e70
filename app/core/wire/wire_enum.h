#pragma once

#include <google/protobuf/generated_enum_reflection.h>

#include <optional>
#include <type_traits>

namespace qk {

// Wire enums are open: a number that is not a member is kept in the field
// (and written back on re-encoding), but callers must read it as the zero
// member. Read every wire enum field through knownOrZero.
template <typename E>
E knownOrZero(E value) {
  static_assert(google::protobuf::is_proto_enum<E>::value, "wire enums only");
  const auto* d = google::protobuf::GetEnumDescriptor<E>();
  return d->FindValueByNumber(static_cast<int>(value)) ? value : static_cast<E>(0);
}

// The member with this number, or nothing when the enum has none (numbers
// stored by number, such as error codes in the order outbox).
template <typename E>
std::optional<E> enumValueOf(int number) {
  static_assert(google::protobuf::is_proto_enum<E>::value, "wire enums only");
  const auto* d = google::protobuf::GetEnumDescriptor<E>();
  if (!d->FindValueByNumber(number)) return std::nullopt;
  return static_cast<E>(number);
}

}  // namespace qk
