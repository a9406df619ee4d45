// The statistics through the exported entry points under a host's control words: x87 precision
// control at 53 bits (as hosts built with some Windows compilers run) and SSE flush-to-zero with
// denormals-are-zero. Every result must be bit-identical to the run under the default control
// words, and every call must hand the host its own control words back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "control_words.h"
#include "qal_stat.h"
#include "stats_support.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)

using qal::test::Bits;
using qal::test::kSmallestSubnormal;

// The control bits of the x87 control word and of MXCSR. MXCSR's low six bits are sticky
// status flags, not control: a computation may raise them.
struct ControlWords {
  uint16_t x87;
  uint32_t mxcsr;
  bool operator==(const ControlWords& other) const {
    return x87 == other.x87 && (mxcsr & ~0x3Fu) == (other.mxcsr & ~0x3Fu);
  }
};

ControlWords ReadControlWords() {
  return ControlWords{ReadX87(), ReadSse()};
}

void LoadControlWords(const ControlWords& words) {
  LoadX87(words.x87);
  LoadSse(words.mxcsr);
}

// Precision control 10 (53 bits), rounding to nearest, exceptions masked.
constexpr uint16_t kX87Double = 0x027F;
// Exceptions masked, flush-to-zero (bit 15) and denormals-are-zero (bit 6).
constexpr uint32_t kMxcsrFlushing = 0x1F80 | 0x8000 | 0x0040;

// Puts the control words that it found back at the end of the scope.
class HostControlWords {
 public:
  explicit HostControlWords(const ControlWords& words) : saved_(ReadControlWords()) {
    LoadControlWords(words);
  }
  ~HostControlWords() { LoadControlWords(saved_); }

 private:
  ControlWords saved_;
};

using Statistic = std::function<double(const StatHandle*)>;

std::vector<std::pair<std::string, Statistic>> Statistics() {
  std::vector<std::pair<std::string, Statistic>> all = {
      {"StatMean", StatMean},
      {"StatSum", StatSum},
      {"StatMin", StatMin},
      {"StatMax", StatMax},
      {"StatRange", StatRange},
      {"StatVariance", StatVariance},
      {"StatStdDev", StatStdDev},
      {"StatVarianceSel", StatVarianceSel},
      {"StatStdDevSel", StatStdDevSel},
      {"StatMedian", StatMedian},
      {"StatSkew", StatSkew},
      {"StatSkewSel", StatSkewSel},
  };
  for (int32_t order : {2, 3, 4, -1, -2}) {
    all.emplace_back("StatCentralMoment " + std::to_string(order),
                     [order](const StatHandle* h) { return StatCentralMoment(h, &order); });
  }
  for (int32_t order : {2, 3, -1, -3}) {
    all.emplace_back("StatCommonMoment " + std::to_string(order),
                     [order](const StatHandle* h) { return StatCommonMoment(h, &order); });
  }
  return all;
}

StatHandle NewSeries(const std::vector<double>& values) {
  const StatHandle handle = StatInit();
  for (const double& value : values) StatAdd(&handle, &value);
  return handle;
}

// Every statistic, each on a fresh series of `values` so that each computes from nothing, then
// the order that StatSort leaves; as bit patterns. After every call the control words must be
// `expected` again.
std::vector<uint64_t> RunAll(const std::vector<double>& values, const ControlWords& expected) {
  std::vector<uint64_t> results;
  for (const auto& [name, statistic] : Statistics()) {
    const StatHandle handle = NewSeries(values);
    results.push_back(Bits(statistic(&handle)));
    results.push_back(Bits(statistic(&handle)));  // from the cache, where there is one
    const ControlWords after = ReadControlWords();
    EXPECT_TRUE(after == expected)
        << name << " left x87 " << std::hex << after.x87 << ", MXCSR " << after.mxcsr;
    StatFree(&handle);
  }
  const StatHandle handle = NewSeries(values);
  EXPECT_EQ(StatSort(&handle), static_cast<int32_t>(values.size()));
  const ControlWords after = ReadControlWords();
  EXPECT_TRUE(after == expected) << "StatSort left x87 " << std::hex << after.x87 << ", MXCSR "
                                 << after.mxcsr;
  for (int32_t k = 0; k < static_cast<int32_t>(values.size()); ++k) {
    results.push_back(Bits(StatGetItem(&handle, &k)));
  }
  StatFree(&handle);
  return results;
}

std::vector<double> ManySubnormals() {
  std::mt19937_64 engine(5);
  std::vector<double> values(1000);
  for (double& x : values) {
    const uint64_t pick = engine() % 4;
    const double subnormal = qal::test::FromBits(engine() % 0x000FFFFFFFFFFFFF + 1);
    x = pick == 0 ? subnormal : pick == 1 ? -subnormal : pick == 2 ? 0.0 : -0.0;
  }
  return values;
}

struct DataSet {
  const char* name;
  std::vector<double> values;
};

const DataSet kDataSets[] = {
    // The running sum rounds through extended: 53-bit precision would keep 1 + 2^-52.
    {"extended running sum", {1.0, 0x1.0000002p-53}},
    {"small integers", {1, 2, 3, 10}},
    {"decimals", {0.1, 0.7, 0.2, 0.3, 1.9, 2.25}},
    // The variance falls back to the deviations, whose sums are extended.
    {"values near 1e7", {10000000.2, 10000000.1, 10000000.3, 10000000.1, 10000000.3}},
    // Denormals-are-zero would tie subnormals with zero in the extremes and in the sort.
    {"subnormals",
     {0.0, -kSmallestSubnormal, kSmallestSubnormal, -0.0, 1e-310, -1e-310, 3 * kSmallestSubnormal}},
    {"many subnormals (vector sort)", ManySubnormals()},
};

TEST(ExportedStatistics, HostControlWordsDoNotChangeResults) {
  const ControlWords normal = ReadControlWords();
  ASSERT_EQ(normal.x87, 0x037F) << "the test expects to start at 64-bit x87 precision";
  const ControlWords host{kX87Double, kMxcsrFlushing};
  {
    // The host's words do change arithmetic done without the library's care.
    HostControlWords scope(host);
    volatile long double one = 1.0L;
    volatile long double tiny = 0x1.0000002p-53L;
    volatile double subnormal = -kSmallestSubnormal;
    const bool roundsAt53Bits = static_cast<double>(one + tiny) != 1.0;
    const bool treatsSubnormalsAsZero = !(subnormal < 0.0);
    EXPECT_TRUE(roundsAt53Bits);
    EXPECT_TRUE(treatsSubnormalsAsZero);
  }
  for (const DataSet& set : kDataSets) {
    SCOPED_TRACE(set.name);
    const std::vector<uint64_t> expected = RunAll(set.values, normal);
    std::vector<uint64_t> underHost;
    {
      HostControlWords scope(host);
      underHost = RunAll(set.values, host);
    }
    ASSERT_EQ(underHost.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(underHost[k], expected[k]) << "result " << k;
    }
  }
}

// The results of the normal run are the specified ones.
TEST(ExportedStatistics, SpecifiedBitsThroughTheBoundary) {
  const StatHandle sum = NewSeries({0.4, 1.2, 0.2});
  EXPECT_SAME_DOUBLE(StatSum(&sum), 1.7999999999999998);
  StatFree(&sum);
  const StatHandle rounding = NewSeries({1.0, 0x1.0000002p-53});
  EXPECT_SAME_DOUBLE(StatMean(&rounding), 0.5);
  StatFree(&rounding);
  const StatHandle zeros = NewSeries({-0.0, 0.0});
  EXPECT_SAME_DOUBLE(StatMin(&zeros), -0.0);
  EXPECT_SAME_DOUBLE(StatMax(&zeros), -0.0);
  StatFree(&zeros);
  const StatHandle small = NewSeries({1, 2, 3, 10});
  EXPECT_SAME_DOUBLE(StatVariance(&small), 12.5);
  EXPECT_SAME_DOUBLE(StatVarianceSel(&small), 50.0 / 3.0);
  StatFree(&small);
  const StatHandle symmetric = NewSeries({1, 2, 3, 4});
  EXPECT_SAME_DOUBLE(StatSkew(&symmetric), 0.0);
  EXPECT_SAME_DOUBLE(StatSkewSel(&symmetric), 0.0);
  StatFree(&symmetric);
  const StatHandle largest = NewSeries({qal::test::kLargest, qal::test::kLargest});
  EXPECT_SAME_DOUBLE(StatMedian(&largest), qal::test::kLargest);
  StatFree(&largest);
  const StatHandle single = NewSeries({0.7});
  EXPECT_SAME_DOUBLE(StatStdDev(&single), 0.0);
  StatClear(&single);
  EXPECT_SAME_DOUBLE(StatMin(&single), 0.0);
  StatFree(&single);
}

#endif

}  // namespace
