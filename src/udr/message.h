// The messages in which the UDR engine hands a function its arguments and takes back its result.
//
// A message is a byte buffer: for each field in turn its value, aligned to the value's own
// alignment, then a 16-bit null indicator (non-zero: SQL NULL) aligned to 2. Layout<Ts...>
// computes those offsets at compile time for the value types the functions use; Describe()
// tells the engine these types (the engine then converts whatever the declaration says into
// them) and Matches() checks the engine's offsets against ours before any message is read.
#ifndef QAL_UDR_MESSAGE_H
#define QAL_UDR_MESSAGE_H

#include <firebird/Interface.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qal_stat.h"

namespace qal::udr {

// How each value type travels in a message.
template <typename T>
struct FieldType;

template <>
struct FieldType<int32_t> {  // handles and integers: SQL INTEGER
  static constexpr unsigned kSqlType = SQL_LONG;
  static constexpr unsigned kAlignment = 4;
};

template <>
struct FieldType<double> {  // reals: SQL DOUBLE PRECISION
  static constexpr unsigned kSqlType = SQL_DOUBLE;
  static constexpr unsigned kAlignment = 8;
};

template <>
struct FieldType<StatTimeStamp> {  // time stamps: SQL TIMESTAMP, the server's own ISC_TIMESTAMP
  static constexpr unsigned kSqlType = SQL_TIMESTAMP;
  static constexpr unsigned kAlignment = 4;
};

static_assert(sizeof(StatTimeStamp) == sizeof(ISC_TIMESTAMP) &&
                  offsetof(StatTimeStamp, date) == offsetof(ISC_TIMESTAMP, timestamp_date) &&
                  offsetof(StatTimeStamp, time) == offsetof(ISC_TIMESTAMP, timestamp_time),
              "StatTimeStamp must have the layout of the server's ISC_TIMESTAMP");

// Where one field's value and null indicator stand in the message.
struct Slot {
  unsigned offset;
  unsigned nullOffset;
};

constexpr unsigned AlignUp(unsigned value, unsigned alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

template <typename... Ts>
struct Layout {
  static constexpr unsigned kCount = sizeof...(Ts);

  static constexpr std::array<Slot, kCount> MakeSlots() {
    std::array<Slot, kCount> slots{};
    constexpr unsigned sizes[] = {unsigned{sizeof(Ts)}..., 0};
    constexpr unsigned alignments[] = {FieldType<Ts>::kAlignment..., 1};
    unsigned end = 0;
    for (unsigned i = 0; i < kCount; ++i) {
      slots[i].offset = AlignUp(end, alignments[i]);
      slots[i].nullOffset = AlignUp(slots[i].offset + sizes[i], sizeof(ISC_SHORT));
      end = slots[i].nullOffset + sizeof(ISC_SHORT);
    }
    return slots;
  }

  static constexpr std::array<Slot, kCount> kSlots = MakeSlots();
  static constexpr unsigned kSqlTypes[] = {FieldType<Ts>::kSqlType..., 0};

  // Sets each field's type, length and scale 0 in `builder`, which the engine has filled with
  // the declared fields. False, with the engine's error in `status`, when the declaration has a
  // different number of fields.
  static bool Describe(Firebird::CheckStatusWrapper* status, Firebird::IMetadataBuilder* builder) {
    constexpr unsigned sizes[] = {unsigned{sizeof(Ts)}..., 0};
    for (unsigned i = 0; i < kCount; ++i) {
      builder->setType(status, i, kSqlTypes[i]);
      builder->setSubType(status, i, 0);
      builder->setLength(status, i, sizes[i]);
      builder->setScale(status, i, 0);
      if (Failed(status)) return false;
    }
    return Matches(status, builder);
  }

  // True when the message the engine will build from `builder` has exactly our fields at our
  // offsets; otherwise an error in `status` (the routine then cannot be used at all).
  static bool Matches(Firebird::CheckStatusWrapper* status, Firebird::IMetadataBuilder* builder) {
    Firebird::IMessageMetadata* metadata = builder->getMetadata(status);
    if (Failed(status) || metadata == nullptr) return false;
    bool same = metadata->getCount(status) == kCount && !Failed(status);
    for (unsigned i = 0; same && i < kCount; ++i) {
      same = (metadata->getType(status, i) & ~1u) == kSqlTypes[i] &&
             metadata->getOffset(status, i) == kSlots[i].offset &&
             metadata->getNullOffset(status, i) == kSlots[i].nullOffset && !Failed(status);
    }
    same = same && metadata->getMessageLength(status) >= MessageLength() && !Failed(status);
    metadata->release();
    if (!same && !Failed(status)) {
      static const intptr_t kMismatch[] = {
          isc_arg_gds, isc_random, isc_arg_string,
          reinterpret_cast<intptr_t>("qal_stat_udr: the function is declared with other "
                                     "arguments than sql/qal_stat_udr.sql gives it"),
          isc_arg_end};
      status->setErrors(kMismatch);
    }
    return same;
  }

  static constexpr unsigned MessageLength() {
    return kCount == 0 ? 0 : kSlots[kCount - 1].nullOffset + sizeof(ISC_SHORT);
  }

  static bool Failed(const Firebird::CheckStatusWrapper* status) {
    return (status->getState() & Firebird::IStatus::STATE_ERRORS) != 0;
  }
};

// One argument read from a message: its value, and whether it is present (not SQL NULL).
template <typename T>
struct Argument {
  using Type = T;
  T value;
  bool present;

  // The argument as the exported functions take it: a null pointer for SQL NULL.
  const T* Pointer() const { return present ? &value : nullptr; }
};

// Reads the field at `slot`; a missing message counts as all fields NULL.
template <typename T>
Argument<T> ReadField(const unsigned char* message, Slot slot) noexcept {
  Argument<T> argument{};
  if (message == nullptr) return argument;
  ISC_SHORT null = 0;
  std::memcpy(&null, message + slot.nullOffset, sizeof null);
  if (null != 0) return argument;
  std::memcpy(&argument.value, message + slot.offset, sizeof argument.value);
  argument.present = true;
  return argument;
}

// Writes `value` into the field at `slot`, marked as not NULL.
template <typename T>
void WriteField(unsigned char* message, Slot slot, const T& value) noexcept {
  const ISC_SHORT notNull = 0;
  std::memcpy(message + slot.offset, &value, sizeof value);
  std::memcpy(message + slot.nullOffset, &notNull, sizeof notNull);
}

}  // namespace qal::udr

#endif
