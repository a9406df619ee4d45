// The settings file's reader and the budgets made from it: a line that cannot be read, or lies
// outside its setting's range, keeps the default; the machine's limits set the defaults and the
// most a setting may raise them to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/memory_limits.h"
#include "base/settings_file.h"
#include "boundary/budgets.h"
#include "boundary/handle_table.h"

namespace qal {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint32_t kQuarterTable = (kSlotCount - 1) / 4;

// A machine of 16 GiB whose smallest limit is an 8 GiB cgroup: defaults of 2 GiB for the
// process, 512 MiB per user; 8 GiB at most.
MemoryLimits Machine() {
  MemoryLimits limits;
  limits.physical = 16 * kGiB;
  limits.group = 8 * kGiB;
  return limits;
}

Budgets From(const std::string& text) {
  return ComputeBudgets(Machine(), text.data(), static_cast<long>(text.size()));
}

struct Expected {
  uint64_t processBytes;
  uint64_t userBytes;
  uint32_t userSeries;
};

void ExpectBudgets(const Budgets& b, const Expected& e) {
  EXPECT_EQ(b.processBytes, e.processBytes);
  EXPECT_EQ(b.userBytes, e.userBytes);
  EXPECT_EQ(b.userSeries, e.userSeries);
  EXPECT_EQ(b.largestBytes, 8 * kGiB);
}

const Expected kDefaults{2 * kGiB, 512 * kMiB, kQuarterTable};

TEST(Settings, NoFileMeansTheDefaults) {
  ExpectBudgets(ComputeBudgets(Machine(), nullptr, -1), kDefaults);
  ExpectBudgets(From(""), kDefaults);
}

// Every one of these files is read as no file at all.
TEST(Settings, MalformedOrOutOfRangeLinesKeepTheDefaults) {
  const char* const files[] = {
      "ProcessBytes\n",                         // no =
      "ProcessBytes = \n",                      // no value
      "ProcessBytes = -1\n",                    // not a whole number
      "ProcessBytes = 1.5G\n",                  // nor this
      "ProcessBytes = 0x100000\n",              // nor this
      "ProcessBytes = 12 apples\n",             // no such unit
      "ProcessBytes = 1 G B\n",                 // nor this
      "ProcessBytes = 9G\n",                    // above the machine's smallest limit
      "ProcessBytes = 99999999999999999999\n",  // beyond 64 bits
      "ProcessBytes = 18014398509481984T\n",    // so is this, by its unit
      "UserSeries = 1048576\n",                 // more than the table holds
      "UserBytes = 8589934593\n",               // 8 GiB + 1
      "Process Bytes = 1G\n",                   // no such key
      "ProcessBytes: 1G\n",                     // no =
      "ProcessBytesX = 1G\nXUserSeries = 5\n",
      "# ProcessBytes = 1G\n; UserSeries = 5\n",  // comments
      "\xff\xfe P\x01r = 1\n",                    // garbage
  };
  for (const char* file : files) {
    SCOPED_TRACE(testing::Message() << '"' << file << '"');
    ExpectBudgets(From(file), kDefaults);
  }
  // A NUL inside the line makes the whole line unreadable.
  ExpectBudgets(From(std::string("ProcessBytes = 1\0G\n", 19)), kDefaults);
}

TEST(Settings, ReadableLinesSetTheirBudgets) {
  struct Case {
    const char* file;
    Expected expected;
  };
  const Case cases[] = {
      {"ProcessBytes = 1073741824\n", {kGiB, kGiB / 4, kQuarterTable}},
      {"processbytes=1g", {kGiB, kGiB / 4, kQuarterTable}},  // no newline, any case
      {"  ProcessBytes\t=\t1 GiB   # a comment\r\n", {kGiB, kGiB / 4, kQuarterTable}},
      {"ProcessBytes = 8G\n", {8 * kGiB, 2 * kGiB, kQuarterTable}},  // raised to the cap
      {"ProcessBytes = 0\n", {0, 0, kQuarterTable}},
      {"UserBytes = 100M\nUserSeries = 1000\n", {2 * kGiB, 100 * kMiB, 1000}},
      {"UserSeries = 1048575\n", {2 * kGiB, 512 * kMiB, 1048575}},
      {"UserSeries = 0\n", {2 * kGiB, 512 * kMiB, 0}},
      {"UserBytes = 64K\nProcessBytes = 4M\n", {4 * kMiB, 64 * 1024, kQuarterTable}},
      // The last readable line of a key counts; an unreadable one after it changes nothing.
      {"ProcessBytes = 1G\nProcessBytes = 3G\nProcessBytes = 3Q\n",
       {3 * kGiB, 3 * kGiB / 4, kQuarterTable}},
      // Unreadable lines around a readable one.
      {"junk\nUserSeries = 7\nUserSeries = 2000000\n=\n", {2 * kGiB, 512 * kMiB, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.file << '"');
    ExpectBudgets(From(c.file), c.expected);
  }
}

// The defaults follow the smallest of the machine's limits, whichever it is.
TEST(Settings, DefaultsAreAQuarterOfTheSmallestLimit) {
  struct Case {
    MemoryLimits limits;
    uint64_t processBytes;
  };
  const Case cases[] = {
      {{16 * kGiB, MemoryLimits::kNone, MemoryLimits::kNone}, 4 * kGiB},
      {{16 * kGiB, 3 * kGiB, MemoryLimits::kNone}, 768 * kMiB},
      {{16 * kGiB, 3 * kGiB, 2 * kGiB}, 512 * kMiB},
      {{MemoryLimits::kNone, MemoryLimits::kNone, 4 * kGiB}, kGiB},             // a 32-bit process
      {{MemoryLimits::kNone, MemoryLimits::kNone, MemoryLimits::kNone}, kGiB},  // nothing known
  };
  for (const Case& c : cases) {
    const Budgets b = ComputeBudgets(c.limits, nullptr, -1);
    EXPECT_EQ(b.processBytes, c.processBytes);
    EXPECT_EQ(b.userBytes, c.processBytes / 4);
    EXPECT_EQ(b.userSeries, kQuarterTable);
  }
}

TEST(Settings, GroupLimitFiles) {
  struct Case {
    const char* text;
    uint64_t limit;
  };
  const Case cases[] = {
      {"max\n", MemoryLimits::kNone},
      {"3221225472\n", 3 * kGiB},
      {"3221225472", 3 * kGiB},
      {"9223372036854771712\n", MemoryLimits::kNone},  // v1's "unlimited"
      {"", MemoryLimits::kNone},
      {"-1\n", MemoryLimits::kNone},
      {"12 34\n", MemoryLimits::kNone},
      {"99999999999999999999999\n", MemoryLimits::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseGroupLimit(c.text, std::strlen(c.text)), c.limit);
  }
}

// What this machine says, for the record; and the budgets of this load follow it (no settings
// file stands beside the test).
TEST(Settings, ThisMachine) {
  const MemoryLimits limits = ReadMemoryLimits();
  EXPECT_NE(limits.physical, MemoryLimits::kNone);
  const Budgets& current = CurrentBudgets();
  EXPECT_EQ(current.processBytes, limits.Smallest() / 4);
  std::printf(
      "physical %llu, group %llu, address space %llu: ProcessBytes %llu, UserBytes %llu, "
      "UserSeries %u\n",
      static_cast<unsigned long long>(limits.physical),
      static_cast<unsigned long long>(limits.group),
      static_cast<unsigned long long>(limits.addressSpace),
      static_cast<unsigned long long>(current.processBytes),
      static_cast<unsigned long long>(current.userBytes), current.userSeries);
}

}  // namespace
}  // namespace qal
