// Time stamps as day values and back: the conversions to the bit and to the tick, and the four
// exported operations with their effects on the series. The expected day values were derived
// by exact rational arithmetic, rounding to the 64-bit significand after each step.
#include "series/timestamp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "qal_stat.h"
#include "same_bits.h"
#include "test_series.h"

// Found by argument-dependent lookup from inside GoogleTest: the record is a global type.
static bool operator==(const StatTimeStamp& a, const StatTimeStamp& b) {
  return a.date == b.date && a.time == b.time;
}

static std::ostream& operator<<(std::ostream& out, const StatTimeStamp& stamp) {
  return out << "(" << stamp.date << ", " << stamp.time << ")";
}

namespace qal::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct RoundTrip {
  StatTimeStamp in;
  double days;  // the bits TimeStampToDays must give
  StatTimeStamp out;
};

const RoundTrip kRoundTrips[] = {
    {{60000, 432000000}, 60000.5, {60000, 432000000}},
    {{-1, 432000000}, -0.5, {-1, 432000000}},
    // One tick short, or not, below 2^24 days.
    {{60000, 1}, 0x1.d4c000000009fp+15, {60000, 0}},
    {{60000, 2}, 0x1.d4c000000013ep+15, {60000, 1}},
    {{60000, 3}, 0x1.d4c00000001ddp+15, {60000, 2}},
    {{60000, 863999000}, 0x1.d4c1ffffd929fp+15, {60000, 863998999}},
    {{60000, 863999999}, 0x1.d4c1fffffff61p+15, {60000, 863999999}},
    {{-1, 1}, -0x1.fffffff60ed59p-1, {-1, 0}},
    {{-1, 863999999}, -0x1.3e254e46p-30, {-1, 863999999}},
    {{1, 863999999}, 0x1.fffffffb076acp+0, {1, 863999998}},
    {{0, 1}, 0x1.3e254e465d72cp-30, {0, 0}},
    // A whole day of ticks carries into the next day; times beyond it are not refused.
    {{60000, 864000000}, 60001.0, {60001, 0}},
    {{0, 16777216}, 0x1.3e254e465d72cp-6, {0, 16777215}},
    {{1, 16777216}, 0x1.04f895391975dp+0, {1, 16777216}},
    {{0, 2147483647}, 0x1.3e254e43e1282p+1, {2, 419483646}},
    {{-1, 2147483647}, 0x1.7c4a9c87c2505p+0, {1, 419483647}},
    {{0, 4294967295u}, 0x1.3e254e451f4d7p+2, {4, 838967294}},
    {{12345, 4294967295u}, 0x1.81efc4a9c8a3fp+13, {12349, 838967295}},
    // From 2^24 days on the error grows beyond one tick.
    {{16777216, 2}, 0x1.0000000000001p+24, {16777216, 3}},
    {{16777216, 863999999}, 16777217.0, {16777217, 0}},
    {{2147483647, 863999999}, 2147483648.0, {INT32_MIN, 0}},
    {{INT32_MIN, 0}, -2147483648.0, {INT32_MIN, 0}},
    {{INT32_MIN, 4294967295u}, -0x1.ffffffec1dab2p+30, {-2147483644, 838967239}},
    {{INT32_MAX, 4294967295u}, 0x1.00000007f12a7p+31, {-2147483645, 838967239}},
};

TEST(TimeStamp, RoundTrips) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(testing::Message() << c.in);
    EXPECT_TRUE(SameBits(TimeStampToDays(c.in), c.days));
    EXPECT_EQ(DaysToTimeStamp(c.days), c.out);
  }
}

TEST(TimeStamp, RoundTripsThroughTheExportedLayer) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(testing::Message() << c.in);
    Handle h;
    const int32_t first = 0;
    EXPECT_EQ(StatAddTimeStamp(h.get(), &c.in), 0);
    EXPECT_TRUE(SameBits(StatGetItem(h.get(), &first), c.days));
    StatTimeStamp* out = StatGetItemTimeStamp(h.get(), &first);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(*out, c.out);
    std::free(out);
  }
}

// Midnight and noon come back unchanged on every day number.
TEST(TimeStamp, MidnightAndNoonOnEveryDay) {
  std::vector<int32_t> days = {INT32_MIN, INT32_MIN + 1, -16777217, -16777216,     -1,       0,
                               1,         16777215,      16777216,  INT32_MAX - 1, INT32_MAX};
  for (int64_t d = INT32_MIN; d <= INT32_MAX; d += 65521) days.push_back(static_cast<int32_t>(d));
  for (int32_t d : days) {
    for (uint32_t t : {0u, 432000000u}) {
      const StatTimeStamp in = {d, t};
      EXPECT_EQ(DaysToTimeStamp(TimeStampToDays(in)), in);
    }
  }
}

// Below 2^24 days a time stamp keeps its day and loses at most one tick.
TEST(TimeStamp, AtMostOneTickShortBelow16777216Days) {
  int same = 0, short1 = 0;
  for (int32_t d : {-16777215, -60000, -1, 0, 1, 60000, 16777215}) {
    for (uint32_t t = 0; t < 864000000u; t += 8641) {
      const StatTimeStamp out = DaysToTimeStamp(TimeStampToDays({d, t}));
      ASSERT_EQ(out.date, d) << t;
      ASSERT_TRUE(out.time == t || out.time + 1 == t) << d << " " << t << " -> " << out.time;
      (out.time == t ? same : short1)++;
    }
  }
  EXPECT_GT(same, 0);
  EXPECT_GT(short1, 0);
}

struct DayValue {
  double days;
  StatTimeStamp stamp;
  const char* why;
};

const DayValue kDayValues[] = {
    {0.0, {0, 0}, "zero"},
    {-0.0, {0, 0}, "negative zero"},
    {-0.5, {-1, 432000000}, "the day number is the floor"},
    {1.25, {1, 216000000}, "a quarter day"},
    {-1.75, {-2, 216000000}, "floor of a negative day"},
    {0.1, {0, 86400000}, "0.1 lies a little above a tenth"},
    {0.49999999999999994, {0, 431999999}, "just below noon truncates"},
    {2147483648.5, {INT32_MIN, 432000000}, "day 2^31 keeps its low 32 bits"},
    {-2147483649.5, {2147483646, 432000000}, "day -2^31 - 2 keeps its low 32 bits"},
    // The fraction is taken against the 32-bit day number: here 8589934592.3 days, whose
    // ticks round differently from those of 0.3 days (259199340).
    {0x1.2a05f20026666p+33, {1410065408, 259199341}, "fraction against the 32-bit day"},
    // Against the 32-bit day the ticks pass 2^63 and give 0; against the floor, 700549804.
    {0x1.16a3f8c9ee7c9p+37, {-729867971, 0}, "ticks beyond 64 bits"},
    // The fraction, 2^32 and a bit, is exact in extended only; as a double it gives 101681762.
    {0x1.6b0d54823c417p+31, {-1249465791, 101681351}, "fraction kept in extended"},
    // x 10000 x 3600 x 24 one after another; x 864000000 at once would give 812009614.
    {-0x1.ecf224b4cb5e3p-5, {-1, 812009615}, "three factors, not one"},
    // In the reverse order (x 24 x 3600 x 10000) the ticks would be 505892727.
    {-0x1.a86c6622fafe9p-2, {-1, 505892728}, "three factors in order"},
    {1e30, {0, 0}, "beyond 64 bits"},
    {-1e30, {0, 0}, "below 64 bits"},
    {0x1p63, {0, 0}, "2^63"},
    {kNaN, {0, 0}, "NaN"},
    {kInf, {0, 0}, "infinity"},
    {-kInf, {0, 0}, "minus infinity"},
};

TEST(TimeStamp, DayValuesToTimeStamps) {
  for (const DayValue& c : kDayValues) {
    EXPECT_EQ(DaysToTimeStamp(c.days), c.stamp) << c.why << ": " << Describe(c.days);
  }
}

// Each call answers a record of its own, also for the neutral result.
TEST(TimeStamp, FreshRecordOnEveryCall) {
  Handle h;
  const StatTimeStamp day = {10, 0};
  StatAddTimeStamp(h.get(), &day);
  const StatHandle none = 0;
  const int32_t first = 0;
  for (const StatHandle* handle : {h.get(), &none}) {
    std::vector<StatTimeStamp*> records = {StatGetItemTimeStamp(handle, &first),
                                           StatGetItemTimeStamp(handle, &first),
                                           StatMeanTimeStamp(handle),
                                           StatMeanTimeStamp(handle),
                                           StatMedianTimeStamp(handle),
                                           StatMedianTimeStamp(handle)};
    for (std::size_t i = 0; i < records.size(); ++i) {
      ASSERT_NE(records[i], nullptr);
      const StatTimeStamp expected = handle == &none ? StatTimeStamp{0, 0} : day;
      EXPECT_EQ(*records[i], expected);
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(records[i], records[j]);
    }
    // The caller owns them: changing one leaves the next answer alone.
    records[0]->date = 77;
    StatTimeStamp* again = StatGetItemTimeStamp(handle, &first);
    EXPECT_EQ(again->date, handle == &none ? 0 : 10);
    std::free(again);
    for (StatTimeStamp* r : records) std::free(r);
  }
}

TEST(TimeStamp, MedianSortsTheSeriesInPlace) {
  Handle h;
  for (int32_t d : {12, 10, 11}) {
    const StatTimeStamp stamp = {d, 0};
    StatAddTimeStamp(h.get(), &stamp);
  }
  EXPECT_EQ(h.Items(), (std::vector<double>{12, 10, 11}));
  StatTimeStamp* median = StatMedianTimeStamp(h.get());
  EXPECT_EQ(*median, (StatTimeStamp{11, 0}));
  EXPECT_EQ(h.Items(), (std::vector<double>{10, 11, 12}));
  const int32_t first = 0;
  StatTimeStamp* least = StatGetItemTimeStamp(h.get(), &first);
  EXPECT_EQ(*least, (StatTimeStamp{10, 0}));
  std::free(median);
  std::free(least);
}

struct Statistic {
  const char* name;
  std::vector<StatTimeStamp> stamps;
  StatTimeStamp mean;
  StatTimeStamp median;
};

const Statistic kStatistics[] = {
    {"two days", {{10, 0}, {11, 0}}, {10, 432000000}, {10, 432000000}},
    {"three days", {{12, 0}, {10, 0}, {11, 0}}, {11, 0}, {11, 0}},
    {"noon and midnight", {{-1, 432000000}, {0, 0}, {5, 0}}, {1, 432000000}, {0, 0}},
    {"empty series", {}, {0, 0}, {0, 0}},
};

TEST(TimeStamp, MeanAndMedian) {
  for (const Statistic& c : kStatistics) {
    SCOPED_TRACE(c.name);
    Handle h;
    for (const StatTimeStamp& s : c.stamps) StatAddTimeStamp(h.get(), &s);
    StatTimeStamp* mean = StatMeanTimeStamp(h.get());
    StatTimeStamp* median = StatMedianTimeStamp(h.get());
    EXPECT_EQ(*mean, c.mean);
    EXPECT_EQ(*median, c.median);
    std::free(mean);
    std::free(median);
  }
}

// The mean of the time stamps is the mean of the day values, and fills the mean cache.
TEST(TimeStamp, MeanIsTheMeanOfTheDayValues) {
  Handle h;
  const StatTimeStamp stamps[] = {{60000, 1}, {60000, 863999000}, {-3, 5}};
  for (const StatTimeStamp& s : stamps) StatAddTimeStamp(h.get(), &s);
  StatTimeStamp* mean = StatMeanTimeStamp(h.get());
  EXPECT_EQ(*mean, DaysToTimeStamp(StatMean(h.get())));
  std::free(mean);
}

TEST(TimeStamp, AddAnswersTheIndex) {
  Handle h;
  const StatTimeStamp stamp = {3, 0};
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(StatAddTimeStamp(h.get(), &stamp), i);
  EXPECT_EQ(StatCount(h.get()), 40);
  const StatHandle none = 0;
  EXPECT_EQ(StatAddTimeStamp(&none, &stamp), 0);
  EXPECT_EQ(StatAddTimeStamp(nullptr, &stamp), 0);
  EXPECT_EQ(StatAddTimeStamp(h.get(), nullptr), 0);
  EXPECT_EQ(StatCount(h.get()), 40);
}

// Outside the series, StatGetItemTimeStamp answers day 0 and time 0.
TEST(TimeStamp, ItemOutsideTheSeriesIsDayZero) {
  Handle h;
  const StatTimeStamp stamp = {9, 432000000};
  StatAddTimeStamp(h.get(), &stamp);
  const StatHandle none = 0;
  for (int32_t index : {-1, 1, 2, INT32_MAX, INT32_MIN}) {
    StatTimeStamp* record = StatGetItemTimeStamp(h.get(), &index);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(*record, (StatTimeStamp{0, 0})) << index;
    std::free(record);
  }
  const int32_t first = 0;
  for (StatTimeStamp* record :
       {StatGetItemTimeStamp(&none, &first), StatGetItemTimeStamp(nullptr, &first),
        StatGetItemTimeStamp(h.get(), nullptr), StatMeanTimeStamp(nullptr),
        StatMedianTimeStamp(nullptr)}) {
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(*record, (StatTimeStamp{0, 0}));
    std::free(record);
  }
}

}  // namespace
}  // namespace qal::test
