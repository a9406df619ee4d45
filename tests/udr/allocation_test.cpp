// The UDR module's functions made for stand-in attachments while the heap refuses a block: the
// attachment's record or the routine instance. The engine then gets the shared neutral instance:
// every call through it answers the neutral result and touches no series, disposing of it frees
// nothing, and no block or record is left behind. The functions and the attachment records are
// linked in over the test heap (tests/support/test_heap.h), which fails the allocation asked for.
#include <firebird/Interface.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bits.h"
#include "qal_stat.h"
#include "test_heap.h"
#include "udr/attachment.h"
#include "udr/routines.h"
#include "udr_attachment.h"
#include "udr_stand_in.h"

namespace {

using qal::test::Bits;
using qal::test::ContextStandIn;
using qal::test::FailingAllocation;
using qal::test::HandleRealMessage;
using qal::test::IntegerMessage;
using qal::test::RealMessage;
using qal::test::TwoIntegerMessage;
using qal::udr::Attachment;

struct TimeStampMessage {
  StatTimeStamp value;
  int16_t null;
};
struct HandleTimeStampMessage {
  int32_t handle;
  int16_t handleNull;
  StatTimeStamp value;
  int16_t valueNull;
};
static_assert(offsetof(HandleTimeStampMessage, value) == 8 &&
              offsetof(TimeStampMessage, null) == 8);

Firebird::IMaster* Master() {
  static Firebird::IMaster* master = Firebird::fb_get_master_interface();
  return master;
}

// The module's 29 functions, as its entry point registers them.
const qal::test::UdrRegistry& Registry() {
  static qal::test::UdrRegistry registry;
  static const bool registered = [] {
    for (const qal::udr::Routine& routine : qal::udr::StatRoutines()) {
      registry.registerFunction(nullptr, routine.name, routine.factory);
    }
    return true;
  }();
  (void)registered;
  return registry;
}

struct OwnContext {
  ContextStandIn context;
};

// An attachment with a context of its own, and calls through the instances it has made.
class StandInAttachment : private OwnContext, public qal::test::UdrAttachment {
 public:
  StandInAttachment() : UdrAttachment(Master(), Registry(), context) {}

  int32_t Init(Firebird::IExternalFunction* init) { return Call<IntegerMessage>(init).value; }
  int32_t OnHandle(Firebird::IExternalFunction* function, int32_t h) {
    const IntegerMessage in{h, 0};
    return Call<IntegerMessage>(function, &in).value;
  }
  int32_t Add(Firebird::IExternalFunction* add, int32_t h, double value) {
    const HandleRealMessage in{h, 0, value, 0};
    return Call<IntegerMessage>(add, &in).value;
  }
};

// What must come back to where it was: the blocks the library holds and the records alive.
struct Holdings {
  int64_t blocks;
  uint32_t records;
  bool operator==(const Holdings&) const = default;
};
Holdings Held() {
  return {qal::test::LiveBlocks(), Attachment::LiveCount()};
}
// What is held before a test, once the handle table (made with the first series of the module's
// life, and kept till it is unloaded) is there.
Holdings Baseline() {
  StandInAttachment warmUp;
  Firebird::IExternalFunction* init = warmUp.Make("StatInit");
  warmUp.OnHandle(warmUp.Make("StatFree"), warmUp.Init(init));
  warmUp.DisposeAll();
  return Held();
}
std::ostream& operator<<(std::ostream& out, const Holdings& h) {
  return out << h.blocks << " blocks, " << h.records << " records";
}

// The first instance of an attachment, when its record (the first block) or the instance itself
// (the second) cannot be allocated: the neutral instance, and the record made for it is freed.
TEST(UdrAllocationFailure, FirstInstanceOfAnAttachmentFallsBackToNeutral) {
  const Holdings baseline = Baseline();
  for (uint64_t failing : {1u, 2u}) {
    SCOPED_TRACE(failing == 1 ? "the record fails" : "the instance fails");
    StandInAttachment attachment;
    Firebird::IExternalFunction* init;
    {
      FailingAllocation fail(failing);
      init = attachment.Make("StatInit");
      EXPECT_TRUE(qal::test::FailureHappened());
    }
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(Held(), baseline) << "the record of a failed first instance was kept";
    EXPECT_EQ(attachment.Init(init), 0);
    EXPECT_EQ(attachment.Init(init), 0);
    EXPECT_EQ(Held(), baseline) << "the neutral instance made a series";
    attachment.DisposeAll();
    EXPECT_EQ(Held(), baseline);
  }
}

// A later instance of a live attachment that cannot be allocated: the neutral instance, which
// neither reads nor changes nor frees the attachment's series, and whose disposal leaves the
// record to the attachment's other instances.
TEST(UdrAllocationFailure, LaterInstanceFallsBackToNeutralAndLeavesTheSeries) {
  const Holdings baseline = Baseline();
  StandInAttachment attachment;
  Firebird::IExternalFunction* init = attachment.Make("StatInit");
  Firebird::IExternalFunction* add = attachment.Make("StatAdd");
  Firebird::IExternalFunction* addStamp = attachment.Make("StatAddTimeStamp");
  const int32_t h = attachment.Init(init);
  const int32_t stamps = attachment.Init(init);
  ASSERT_TRUE(h != 0 && stamps != 0);
  for (double v : {2.0, 3.0, 7.0}) attachment.Add(add, h, v);
  const HandleTimeStampMessage stamp{stamps, 0, StatTimeStamp{58849, 36000000}, 0};
  attachment.Call<IntegerMessage>(addStamp, &stamp);
  const Holdings held = Held();

  // One neutral instance of each result kind, and two that would change or free the series.
  const char* const kNames[] = {"StatCount", "StatMean",          "StatGetItem",
                                "StatAdd",   "StatMeanTimeStamp", "StatFree"};
  std::vector<Firebird::IExternalFunction*> neutral;
  for (const char* name : kNames) {
    FailingAllocation fail(1);
    neutral.push_back(attachment.Make(name));
    EXPECT_TRUE(qal::test::FailureHappened()) << name;
    ASSERT_NE(neutral.back(), nullptr) << name;
  }
  EXPECT_EQ(Held(), held);
  EXPECT_EQ(attachment.OnHandle(neutral[0], h), 0);
  const IntegerMessage handle{h, 0};
  EXPECT_EQ(Bits(attachment.Call<RealMessage>(neutral[1], &handle).value), Bits(0.0));
  const TwoIntegerMessage item{h, 0, 2, 0};
  EXPECT_EQ(Bits(attachment.Call<RealMessage>(neutral[2], &item).value), Bits(0.0));
  EXPECT_EQ(attachment.Add(neutral[3], h, 5.0), 0);
  const IntegerMessage stampHandle{stamps, 0};
  const TimeStampMessage mean = attachment.Call<TimeStampMessage>(neutral[4], &stampHandle);
  EXPECT_EQ(mean.value.date, 0);
  EXPECT_EQ(mean.value.time, 0u);
  EXPECT_EQ(attachment.OnHandle(neutral[5], h), 0);
  EXPECT_EQ(Held(), held) << "a neutral call made, changed or freed a series";

  for (Firebird::IExternalFunction* f : neutral) attachment.Dispose(f);
  EXPECT_EQ(Held(), held) << "disposing of the neutral instance let go of the record";
  // The attachment's own instances still see its series as they were.
  Firebird::IExternalFunction* count = attachment.Make("StatCount");
  EXPECT_EQ(attachment.OnHandle(count, h), 3);
  EXPECT_EQ(attachment.OnHandle(count, stamps), 1);
  attachment.DisposeAll();
  EXPECT_EQ(Held(), baseline);
}

// A whole attachment's life (instances made, series made and grown, instances disposed of) with
// each of its allocations failing in turn: no crash, and nothing left behind.
TEST(UdrAllocationFailure, EachAllocationOfAnAttachmentsLifeFailsInTurn) {
  const Holdings baseline = Baseline();
  uint64_t reached = 0;
  for (uint64_t n = 1; n < 1000; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    bool failed = false;
    int32_t count = -1;
    {
      StandInAttachment attachment;
      FailingAllocation fail(n);
      Firebird::IExternalFunction* init = attachment.Make("StatInit");
      Firebird::IExternalFunction* add = attachment.Make("StatAdd");
      Firebird::IExternalFunction* counter = attachment.Make("StatCount");
      ASSERT_TRUE(init != nullptr && add != nullptr && counter != nullptr);
      const int32_t h = attachment.Init(init);
      for (int i = 0; i < 100; ++i) attachment.Add(add, h, i);
      count = attachment.OnHandle(counter, h);
      failed = qal::test::FailureHappened();
    }
    EXPECT_EQ(Held(), baseline);
    if (!failed) {
      EXPECT_EQ(count, 100) << "nothing failed, yet the series is short";
      break;
    }
    EXPECT_LT(count, 100) << "an allocation failed, yet every value was stored";
    reached = n;
  }
  // At least the record, the three instances and the series were allocated.
  EXPECT_GE(reached, 5u);
}

}  // namespace
