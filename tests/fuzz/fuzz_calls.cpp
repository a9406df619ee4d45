// libFuzzer target: each input is a program of calls through the exported entry points, with
// handles drawn from live, freed, never-issued and arbitrary integers, hostile values and
// integers, and null argument addresses. A shadow model of every live series is checked after
// each call: counts, capacities and values exactly as added (or a sorted permutation after a
// sort), dead handles naming nothing, neutral results for bad handles, and no block gained or
// lost on the heap. Everything still live is freed at the end, so LeakSanitizer sees any leak.
//
// An input is a sequence of operations; each starts with one byte choosing the operation, and
// the operation reads its arguments from the bytes after it. Missing bytes read as zero.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/heap.h"
#include "bits.h"
#include "boundary/handle_table.h"
#include "fit/fit.h"
#include "qal_stat.h"
#include "series/series.h"
#include "series/timestamp.h"
#include "test_heap.h"

namespace {

// Stops the run with a message: libFuzzer records the input as a crash.
[[noreturn]] void Fail(const char* what, long long detail = 0) {
  std::fprintf(stderr, "invariant broken: %s (%lld)\n", what, detail);
  std::abort();
}

#define REQUIRE(condition, ...)                        \
  do {                                                 \
    if (!(condition)) Fail(#condition, ##__VA_ARGS__); \
  } while (0)

using qal::test::Bits;
using qal::test::FromBits;

// Blocks larger than this are refused like a failed malloc, so that a hostile capacity fails its
// allocation instead of exhausting the fuzzer's memory.
constexpr size_t kLargestBlock = size_t{64} << 20;

// Whether at least `wanted` of the values compare unequal as doubles (+0 == -0, a NaN equals
// nothing).
bool HasDistinct(const std::vector<uint64_t>& values, int32_t wanted) {
  std::vector<double> seen;
  for (uint64_t bits : values) {
    if (static_cast<int32_t>(seen.size()) >= wanted) break;
    const double v = FromBits(bits);
    if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
  }
  return static_cast<int32_t>(seen.size()) >= wanted;
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return position_ >= size_; }
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  uint32_t U32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return value;
  }
  uint64_t U64() { return U32() | (static_cast<uint64_t>(U32()) << 32); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// What the model knows of one live series.
struct Shadow {
  StatHandle handle;
  int32_t capacity;
  std::vector<uint64_t> values;  // bit patterns, in the order they stand in the series
};

// Few enough live series that the check after each call stays cheap.
constexpr size_t kMaxLive = 16;
// Freed handles remembered for reuse as stale arguments.
constexpr size_t kMaxFreed = 64;
// Fits above this degree are only run where they are rejected or singular at once.
constexpr int32_t kLargestFittedDegree = 24;

const uint64_t kSpecialValues[] = {
    0x0000000000000000,  // +0.0
    0x8000000000000000,  // -0.0
    0x7FF0000000000000,  // +inf
    0xFFF0000000000000,  // -inf
    0x7FF8000000000000,  // quiet NaN
    0xFFF8000000000001,  // negative NaN with payload
    0x7FF0000000000001,  // signalling NaN
    0x0000000000000001,  // smallest subnormal
    0x800FFFFFFFFFFFFF,  // largest negative subnormal
    0x0010000000000000,  // smallest normal
    0x7FEFFFFFFFFFFFFF,  // largest double
    0xFFEFFFFFFFFFFFFF,  // most negative double
    0x3FF0000000000000,  // 1.0
    0xBFF0000000000000,  // -1.0
    0x4340000000000000,  // 2^53
    0x43E0000000000000,  // 2^63
    0x41DFFFFFFFC00000,  // 2^31 - 1
    0xC1E0000000000000,  // -2^31
    0x3FE0000000000000,  // 0.5
    0x3FB999999999999A,  // 0.1
};

const int32_t kSpecialIntegers[] = {
    0,       1,       -1,      2,  3,  INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1,
    1 << 20, 1 << 28, 1 << 30, 64, 65, 2046,      2047,      65536,         -2};

class Program {
 public:
  Program(const uint8_t* data, size_t size) : in_(data, size) {}

  void Run() {
    const int64_t startBlocks = qal::test::LiveBlocks();
    int steps = 0;
    while (!in_.Done() && steps++ < 2000) Step();
    qal::test::FailAllocation(0);
    for (const Shadow& s : live_) StatFree(&s.handle);
    for (const Shadow& s : live_) REQUIRE(qal::LookupSeries(s.handle) == nullptr);
    // Only the handle table's chunks, which are never released, may remain.
    REQUIRE(qal::test::LiveBlocks() - startBlocks == chunkBlocks_,
            qal::test::LiveBlocks() - startBlocks);
  }

 private:
  // ---- argument generation ----

  // A handle argument: its value, and whether the address passed is null.
  struct HandleArg {
    StatHandle value;
    bool null;
    const StatHandle* Address() const { return null ? nullptr : &value; }
  };

  HandleArg PickHandle() {
    const uint8_t kind = in_.Byte();
    const uint8_t pick = in_.Byte();
    StatHandle value = 0;
    switch (kind % 16) {
      case 8:
      case 9:
        if (!freed_.empty()) value = freed_[pick % freed_.size()];
        break;
      case 10:
        value = 0;
        break;
      case 11:
        value = static_cast<StatHandle>(in_.U32());
        break;
      case 12:
      case 13: {
        // Near a live or freed handle: +-1, another generation of its slot, a neighbouring slot.
        uint32_t base = 0;
        if (!live_.empty()) base = static_cast<uint32_t>(live_[pick % live_.size()].handle);
        if (kind % 16 == 13 && !freed_.empty())
          base = static_cast<uint32_t>(freed_[pick % freed_.size()]);
        const uint8_t how = in_.Byte();
        switch (how % 5) {
          case 0:
            base += 1;
            break;
          case 1:
            base -= 1;
            break;
          case 2:
            base ^= (static_cast<uint32_t>(in_.Byte()) | 1u) << qal::kSlotBits;
            break;
          case 3:
            base ^= (static_cast<uint32_t>(in_.Byte() & 0xF) | 1u) << (qal::kSlotBits + 8);
            break;
          default:
            base += (how & 0x80) ? 2u : static_cast<uint32_t>(-2);
            break;
        }
        value = static_cast<StatHandle>(base);
        break;
      }
      case 14:
        return {0, true};
      default:
        if (!live_.empty()) value = live_[pick % live_.size()].handle;
        break;
    }
    return {value, false};
  }

  // An integer argument across the whole 32-bit range, mostly small; `null` for a null address.
  int32_t PickInteger(int32_t smallRange, bool* null) {
    const uint8_t kind = in_.Byte();
    *null = false;
    switch (kind % 8) {
      case 0:
      case 1:
      case 2:
      case 3:
        return static_cast<int32_t>(in_.Byte() % (smallRange + 1));
      case 4:
        return -static_cast<int32_t>(in_.Byte() % 8) - 1;
      case 5:
        return kSpecialIntegers[in_.Byte() %
                                (sizeof kSpecialIntegers / sizeof kSpecialIntegers[0])];
      case 6:
        return static_cast<int32_t>(in_.U32());
      default:
        *null = true;
        return 0;
    }
  }

  double PickReal() {
    const uint8_t kind = in_.Byte();
    switch (kind % 4) {
      case 0:
        return kSpecialValues[in_.Byte() % (sizeof kSpecialValues / sizeof kSpecialValues[0])];
      case 1:
        return FromBits(in_.U64());
      case 2:
        return static_cast<double>(static_cast<int8_t>(in_.Byte()));
      default:
        return static_cast<double>(static_cast<int16_t>(in_.U32() & 0xFFFF)) / 16.0;
    }
  }

  // ---- the model ----

  Shadow* Find(StatHandle handle) {
    if (handle == 0) return nullptr;
    for (Shadow& s : live_) {
      if (s.handle == handle) return &s;
    }
    return nullptr;
  }
  Shadow* Target(const HandleArg& h) { return h.null ? nullptr : Find(h.value); }

  static int64_t BlocksOf(const Shadow& s) { return s.capacity > 0 ? 2 : 1; }

  int64_t ExpectedBlocks() const {
    int64_t blocks = chunkBlocks_;
    for (const Shadow& s : live_) blocks += BlocksOf(s);
    return blocks;
  }

  // A new series was published: it is live, holds `values` and owns its blocks. A creation may
  // also have allocated one more chunk of the handle table, which is kept for good.
  void Adopt(StatHandle handle, int32_t capacity, std::vector<uint64_t> values) {
    REQUIRE(handle != 0);
    REQUIRE(Find(handle) == nullptr, handle);
    for (StatHandle dead : freed_) REQUIRE(dead != handle, handle);
    live_.push_back({handle, capacity, std::move(values)});
    const int64_t extra = qal::test::LiveBlocks() - baseBlocks_ - ExpectedBlocks();
    REQUIRE(extra == 0 || extra == 1, extra);
    chunkBlocks_ += extra;
  }

  void Forget(StatHandle handle) {
    for (size_t i = 0; i < live_.size(); ++i) {
      if (live_[i].handle == handle) {
        live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
        freed_.push_back(handle);
        if (freed_.size() > kMaxFreed) freed_.erase(freed_.begin());
        return;
      }
    }
  }

  // Every live series as the model says, every freed handle dead, the heap as expected.
  void CheckAll() {
    for (const Shadow& s : live_) {
      const qal::StatSeries* record = qal::LookupSeries(s.handle);
      REQUIRE(record != nullptr, s.handle);
      REQUIRE(static_cast<size_t>(record->count) == s.values.size(), record->count);
      REQUIRE(record->capacity == s.capacity, record->capacity);
      REQUIRE(record->count <= (record->capacity > 0 ? record->capacity : 0));
      REQUIRE((record->items != nullptr) == (s.capacity > 0));
      if (!s.values.empty()) {
        REQUIRE(std::memcmp(record->items, s.values.data(), s.values.size() * 8) == 0);
      }
    }
    for (StatHandle dead : freed_) {
      if (Find(dead) == nullptr) REQUIRE(qal::LookupSeries(dead) == nullptr, dead);
    }
    REQUIRE(qal::test::LiveBlocks() - baseBlocks_ == ExpectedBlocks(),
            qal::test::LiveBlocks() - baseBlocks_ - ExpectedBlocks());
  }

  // After a sort: the values are a permutation of the model's, ascending with NaNs behind; the
  // model then takes the new order.
  void CheckSorted(Shadow& s) {
    const qal::StatSeries* record = qal::LookupSeries(s.handle);
    REQUIRE(record != nullptr);
    std::vector<uint64_t> now(s.values.size());
    if (!now.empty()) std::memcpy(now.data(), record->items, now.size() * 8);
    std::vector<uint64_t> a = now, b = s.values;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    REQUIRE(a == b);
    bool seenNan = false;
    for (size_t i = 0; i < now.size(); ++i) {
      const double v = FromBits(now[i]);
      if (std::isnan(v)) {
        seenNan = true;
      } else {
        REQUIRE(!seenNan, static_cast<long long>(i));
        if (i > 0) REQUIRE(FromBits(now[i - 1]) <= v, static_cast<long long>(i));
      }
    }
    s.values = now;
  }

  // ---- operations ----

  void Step() {
    const uint8_t op = in_.Byte();
    const uint64_t refusalsBefore = qal::test::Refusals();
    auto refused = [&] { return qal::test::Refusals() != refusalsBefore; };
    switch (op % 24) {
      case 0:
        if (live_.size() < kMaxLive) Init(refused);
        break;
      case 1:
      case 2:
        if (live_.size() < kMaxLive) InitEx(refused);
        break;
      case 3:
      case 4:
      case 5:
        Add(refused);
        break;
      case 6:
        AddTimeStamp(refused);
        break;
      case 7:
        GetItem();
        break;
      case 8:
        GetItemTimeStamp(refused);
        break;
      case 9: {
        const HandleArg h = PickHandle();
        const Shadow* s = Target(h);
        REQUIRE(StatCount(h.Address()) == (s ? static_cast<int32_t>(s->values.size()) : 0));
        break;
      }
      case 10: {
        const HandleArg h = PickHandle();
        Shadow* s = Target(h);
        const StatHandle r = StatClear(h.Address());
        REQUIRE(r == (s ? h.value : 0), r);
        if (s != nullptr) s->values.clear();
        break;
      }
      case 11:
        if (live_.size() < kMaxLive) Duplicate(refused);
        break;
      case 12: {
        const HandleArg h = PickHandle();
        const Shadow* s = Target(h);
        REQUIRE(StatFree(h.Address()) == 0);
        if (s != nullptr) Forget(h.value);
        break;
      }
      case 13: {
        const HandleArg h = PickHandle();
        Shadow* s = Target(h);
        const int32_t r = StatSort(h.Address());
        REQUIRE(r == (s ? static_cast<int32_t>(s->values.size()) : 0), r);
        if (s != nullptr) CheckSorted(*s);
        break;
      }
      case 14:
        Median();
        break;
      case 15:
      case 16:
        RealStatistic(in_.Byte());
        break;
      case 17:
        Moment();
        break;
      case 18:
        if (live_.size() < kMaxLive) Fit(refused);
        break;
      case 19:
        Poly();
        break;
      case 20:
        TimeStampStatistic(refused);
        break;
      case 21:
        qal::test::FailAllocation(in_.Byte() % 8 + 1);
        break;
      default:
        RealStatistic(op);
        break;
    }
    CheckAll();
  }

  template <typename Refused>
  void Init(Refused refused) {
    const StatHandle h = StatInit();
    if (refused()) {
      REQUIRE(h == 0, h);
      return;
    }
    Adopt(h, qal::kDefaultCapacity, {});
  }

  template <typename Refused>
  void InitEx(Refused refused) {
    bool null;
    int32_t capacity = PickInteger(64, &null);
    const StatHandle h = StatInitEx(null ? nullptr : &capacity);
    if (null || refused()) {
      REQUIRE(h == 0, h);
      return;
    }
    Adopt(h, qal::ReservedCapacity(capacity), {});
  }

  // Appends to the model as StatAdd appends to the series; `stored` is the value as stored.
  template <typename Refused>
  void Appended(Shadow* s, int32_t result, double stored, Refused refused) {
    if (s == nullptr || refused()) {
      REQUIRE(result == 0, result);
      return;
    }
    REQUIRE(static_cast<size_t>(result) == s->values.size(), result);
    if (s->values.size() >= static_cast<size_t>(s->capacity > 0 ? s->capacity : 0)) {
      s->capacity = s->capacity > 0 ? s->capacity * 2 : 1;
    }
    s->values.push_back(Bits(stored));
  }

  template <typename Refused>
  void Add(Refused refused) {
    const HandleArg h = PickHandle();
    const double value = PickReal();
    const bool nullValue = (in_.Byte() & 0x3F) == 0;
    const int32_t r = StatAdd(h.Address(), nullValue ? nullptr : &value);
    Appended(nullValue ? nullptr : Target(h), r, value, refused);
  }

  template <typename Refused>
  void AddTimeStamp(Refused refused) {
    const HandleArg h = PickHandle();
    StatTimeStamp stamp;
    stamp.date = static_cast<int32_t>(in_.U32());
    stamp.time = in_.U32();
    if (in_.Byte() & 1) {
      stamp.date %= 100000;
      stamp.time %= 864000000u;
    }
    const bool nullStamp = (in_.Byte() & 0x3F) == 0;
    const int32_t r = StatAddTimeStamp(h.Address(), nullStamp ? nullptr : &stamp);
    Appended(nullStamp ? nullptr : Target(h), r, qal::TimeStampToDays(stamp), refused);
  }

  // The value the model expects StatGetItem to answer.
  static double ItemOf(const Shadow* s, bool null, int32_t index) {
    if (s == nullptr || null || index < 0 || static_cast<size_t>(index) >= s->values.size()) {
      return 0.0;
    }
    return FromBits(s->values[static_cast<size_t>(index)]);
  }

  void GetItem() {
    const HandleArg h = PickHandle();
    bool null;
    int32_t index = PickInteger(40, &null);
    const double r = StatGetItem(h.Address(), null ? nullptr : &index);
    REQUIRE(Bits(r) == Bits(ItemOf(Target(h), null, index)));
  }

  template <typename Refused>
  void GetItemTimeStamp(Refused refused) {
    const HandleArg h = PickHandle();
    bool null;
    int32_t index = PickInteger(40, &null);
    StatTimeStamp* record = StatGetItemTimeStamp(h.Address(), null ? nullptr : &index);
    const StatTimeStamp expected = qal::DaysToTimeStamp(ItemOf(Target(h), null, index));
    ReleaseRecord(record, expected, refused);
  }

  template <typename Refused>
  void ReleaseRecord(StatTimeStamp* record, StatTimeStamp expected, Refused refused) {
    if (refused()) {
      REQUIRE(record == nullptr);
      return;
    }
    REQUIRE(record != nullptr);
    REQUIRE(record->date == expected.date, record->date);
    REQUIRE(record->time == expected.time, record->time);
    qal::Release(record);
  }

  template <typename Refused>
  void Duplicate(Refused refused) {
    const HandleArg h = PickHandle();
    const Shadow* s = Target(h);
    const StatHandle r = StatDuplicate(h.Address());
    if (s == nullptr || refused()) {
      REQUIRE(r == 0, r);
      return;
    }
    std::vector<uint64_t> values = s->values;
    Adopt(r, static_cast<int32_t>(values.size()), std::move(values));
  }

  void Median() {
    const HandleArg h = PickHandle();
    Shadow* s = Target(h);
    const double r = StatMedian(h.Address());
    if (s == nullptr || s->values.empty()) {
      REQUIRE(Bits(r) == 0);
      if (s != nullptr) CheckSorted(*s);
      return;
    }
    CheckSorted(*s);
    const size_t n = s->values.size();
    if (n % 2 == 1) {
      // The middle value, passed on in extended: a signalling NaN comes back quieted.
      uint64_t middle = s->values[n / 2];
      if (std::isnan(FromBits(middle))) middle |= uint64_t{1} << 51;
      REQUIRE(Bits(r) == middle);
    }
    REQUIRE(Bits(StatMedian(h.Address())) == Bits(r));
  }

  // The statistics that take only a handle and answer a real.
  void RealStatistic(uint8_t which) {
    using Statistic = double (*)(const StatHandle*);
    static const Statistic kStatistics[] = {
        StatMean,   StatSum,         StatMin,       StatMax,  StatRange,  StatVariance,
        StatStdDev, StatVarianceSel, StatStdDevSel, StatSkew, StatSkewSel};
    constexpr size_t kCount = sizeof kStatistics / sizeof kStatistics[0];
    const size_t index = which % kCount;
    const HandleArg h = PickHandle();
    const Shadow* s = Target(h);
    const double r = kStatistics[index](h.Address());
    const size_t n = s ? s->values.size() : 0;
    // The fewest values each statistic needs before it answers anything but 0.0.
    static const size_t kFewest[kCount] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 3};
    if (n < kFewest[index]) {
      REQUIRE(Bits(r) == 0, static_cast<long long>(index));
      return;
    }
    // Asked again, with the caches now filled, a statistic answers the same bits.
    REQUIRE(Bits(kStatistics[index](h.Address())) == Bits(r), static_cast<long long>(index));
    if (index == 2 || index == 3) {
      // Extremes by strict comparison from the largest finite doubles inward; NaNs never win.
      double minimum = 1.7976931348623157e308, maximum = -1.7976931348623157e308;
      for (uint64_t bits : s->values) {
        const double x = FromBits(bits);
        if (x < minimum) minimum = x;
        if (x > maximum) maximum = x;
      }
      // Of +0.0 and -0.0 the one that stood first when the mean pass ran is kept, and a sort
      // since may have swapped them; the model does not follow the cache, so either zero serves.
      const double expected = index == 2 ? minimum : maximum;
      const bool zeros = r == 0.0 && expected == 0.0;
      REQUIRE(zeros || Bits(r) == Bits(expected), static_cast<long long>(index));
    }
  }

  void Moment() {
    const bool central = in_.Byte() & 1;
    const HandleArg h = PickHandle();
    bool null;
    int32_t order = PickInteger(12, &null);
    if (in_.Byte() & 1) order = static_cast<int32_t>(0u - static_cast<uint32_t>(order));
    const int32_t* orderAddress = null ? nullptr : &order;
    const auto moment = central ? StatCentralMoment : StatCommonMoment;
    const double r = moment(h.Address(), orderAddress);
    const Shadow* s = Target(h);
    if (null) {
      REQUIRE(Bits(r) == 0);
    } else if (order == 0) {
      REQUIRE(Bits(r) == Bits(1.0));
    } else if (s == nullptr || s->values.empty() || (central && order == 1)) {
      REQUIRE(Bits(r) == 0, order);
    } else {
      REQUIRE(Bits(moment(h.Address(), orderAddress)) == Bits(r), order);
    }
  }

  template <typename Refused>
  void Fit(Refused refused) {
    const HandleArg x = PickHandle();
    const HandleArg y = PickHandle();
    bool null;
    int32_t degree = PickInteger(6, &null);
    const Shadow* xs = Target(x);
    const Shadow* ys = Target(y);
    const bool fits = xs != nullptr && ys != nullptr && !null && degree >= 0 &&
                      degree <= qal::kMaxFitDegree && xs->values.size() == ys->values.size();
    // A large system costs cubic time, and even filling it costs quadratic time: large degrees
    // run only on empty series (too few distinct x, answered at once), and only when a gate
    // byte lets them through, so that they stay rare.
    const bool gate = in_.Byte() == 0xA5;
    if (fits && degree > kLargestFittedDegree && (!xs->values.empty() || !gate)) {
      degree %= kLargestFittedDegree + 1;
    }
    const StatHandle r = StatLS(x.Address(), y.Address(), null ? nullptr : &degree);
    // Fewer distinct x than coefficients leave the fit undetermined: no series, whatever the
    // elimination would make of them.
    if (fits && degree > 0 && !HasDistinct(xs->values, degree + 1)) REQUIRE(r == 0, r);
    if (!fits || refused() || r == 0) {
      REQUIRE(r == 0, r);
      return;
    }
    const qal::StatSeries* record = qal::LookupSeries(r);
    REQUIRE(record != nullptr);
    REQUIRE(record->count == degree + 1, record->count);
    REQUIRE(record->sorted == 0 && record->meanValid == 0 && record->sumSqValid == 0);
    std::vector<uint64_t> values(static_cast<size_t>(degree) + 1);
    std::memcpy(values.data(), record->items, values.size() * 8);
    Adopt(r, degree + 1, std::move(values));
  }

  void Poly() {
    const HandleArg h = PickHandle();
    const double point = PickReal();
    const bool nullPoint = (in_.Byte() & 0x3F) == 0;
    const int32_t r = StatPoly(h.Address(), nullPoint ? nullptr : &point);
    const Shadow* s = Target(h);
    if (s == nullptr || nullPoint || s->values.empty()) {
      REQUIRE(r == 0, r);
    } else {
      REQUIRE(StatPoly(h.Address(), &point) == r, r);
    }
  }

  // StatMeanTimeStamp and StatMedianTimeStamp: the record holds the real-valued statistic
  // converted; a failed record allocation leaves the series as it was (not even sorted).
  template <typename Refused>
  void TimeStampStatistic(Refused refused) {
    const bool median = in_.Byte() & 1;
    const HandleArg h = PickHandle();
    Shadow* s = Target(h);
    StatTimeStamp* record =
        median ? StatMedianTimeStamp(h.Address()) : StatMeanTimeStamp(h.Address());
    if (refused()) {
      REQUIRE(record == nullptr);
      return;
    }
    double statistic = 0.0;
    if (s != nullptr) {
      if (median) CheckSorted(*s);
      statistic = median ? StatMedian(&h.value) : StatMean(&h.value);
    }
    ReleaseRecord(record, qal::DaysToTimeStamp(statistic), refused);
  }

  Reader in_;
  std::vector<Shadow> live_;
  std::vector<StatHandle> freed_;
  const int64_t baseBlocks_ = qal::test::LiveBlocks();
  int64_t chunkBlocks_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qal::test::SetLargestBlock(kLargestBlock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Program(data, size).Run();
  return 0;
}
