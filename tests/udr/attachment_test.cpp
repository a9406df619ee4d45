// The attachment records of the UDR module, driven as the UDR engine drives them but without an
// engine: the test-only build qal_stat_udr_probe is loaded by path, its functions obtained from
// its entry point, and instances made with newItem() for stand-in contexts (any address: the
// module uses the context only to tell attachments apart) and disposed of in the orders the
// engine may choose. QalLiveSeries and QalAttachments, which only the probe build has, count
// what the module holds.
//
//   udr_attachment_test path/to/qal_stat_udr_probe.so
#include <dlfcn.h>
#include <firebird/Interface.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bits.h"
#include "udr_attachment.h"
#include "udr_stand_in.h"

namespace {

const char* gProbePath = nullptr;

using qal::test::ContextStandIn;
using qal::test::HandleRealMessage;
using qal::test::IntegerMessage;
using qal::test::RealMessage;
using qal::test::ThreeIntegerMessage;
using qal::test::TwoIntegerMessage;

Firebird::IMaster* gMaster = nullptr;
qal::test::UdrRegistry* gRegistry = nullptr;

// One attachment, with calls by function name through its first instance of each.
class Attachment : public qal::test::UdrAttachment {
 public:
  explicit Attachment(ContextStandIn& context) : UdrAttachment(gMaster, *gRegistry, context) {}

  int32_t Init() { return Call<IntegerMessage>("StatInit").value; }
  int32_t Add(int32_t h, double v) {
    const HandleRealMessage in{h, 0, v, 0};
    return Call<IntegerMessage>("StatAdd", &in).value;
  }
  int32_t OnHandle(const std::string& name, int32_t h) {
    const IntegerMessage in{h, 0};
    return Call<IntegerMessage>(name, &in).value;
  }
  int32_t Count(int32_t h) { return OnHandle("StatCount", h); }
  int32_t Free(int32_t h) { return OnHandle("StatFree", h); }
  double Real(const std::string& name, int32_t h) {
    const IntegerMessage in{h, 0};
    return Call<RealMessage>(name, &in).value;
  }
  double GetItem(int32_t h, int32_t index) {
    const TwoIntegerMessage in{h, 0, index, 0};
    return Call<RealMessage>("StatGetItem", &in).value;
  }
  int32_t Fit(int32_t x, int32_t y, int32_t degree) {
    const ThreeIntegerMessage in{x, 0, y, 0, degree, 0};
    return Call<IntegerMessage>("StatLS", &in).value;
  }
  int32_t Probe(const std::string& name) { return Call<IntegerMessage>(name).value; }
};

// What the module holds, seen from an attachment of its own that makes no series.
struct Holdings {
  int32_t series;
  int32_t attachments;
  bool operator==(const Holdings&) const = default;
};

Holdings Held() {
  ContextStandIn context;
  Attachment observer(context);
  // The observer's own record counts while it looks.
  return {observer.Probe("QalLiveSeries"), observer.Probe("QalAttachments") - 1};
}

std::ostream& operator<<(std::ostream& out, const Holdings& h) {
  return out << h.series << " series, " << h.attachments << " attachments";
}

// A handle of one attachment named by another is a dead handle there: every function gives its
// neutral result and the series is neither read, changed nor freed.
TEST(UdrAttachments, AnotherAttachmentsHandleIsDead) {
  ContextStandIn contextA, contextB;
  Attachment a(contextA), b(contextB);
  const int32_t ha = a.Init();
  const int32_t hb = b.Init();
  ASSERT_NE(ha, 0);
  ASSERT_NE(hb, 0);
  for (double v : {2.0, 3.0, 7.0}) a.Add(ha, v);
  b.Add(hb, 10.0);
  const Holdings before = Held();

  struct Side {
    Attachment& caller;
    int32_t foreign;
  };
  for (Side side : {Side{b, ha}, Side{a, hb}}) {
    Attachment& caller = side.caller;
    const int32_t h = side.foreign;
    EXPECT_EQ(caller.Count(h), 0);
    EXPECT_EQ(caller.Add(h, 99.0), 0);
    EXPECT_EQ(caller.GetItem(h, 0), 0.0);
    for (const char* name : {"StatMean", "StatSum", "StatMax", "StatVariance", "StatMedian"}) {
      EXPECT_EQ(caller.Real(name, h), 0.0) << name;
    }
    EXPECT_EQ(caller.OnHandle("StatSort", h), 0);
    EXPECT_EQ(caller.OnHandle("StatClear", h), 0);
    EXPECT_EQ(caller.OnHandle("StatDuplicate", h), 0);
    EXPECT_EQ(caller.Fit(h, h, 1), 0);
    EXPECT_EQ(caller.Free(h), 0);
  }
  EXPECT_EQ(Held(), before) << "a foreign call made or freed a series";
  EXPECT_EQ(a.Count(ha), 3);
  EXPECT_EQ(a.GetItem(ha, 2), 7.0);
  EXPECT_EQ(a.Real("StatSum", ha), 12.0);
  EXPECT_EQ(b.Count(hb), 1);
  EXPECT_EQ(b.GetItem(hb, 0), 10.0);
}

// The record lives as long as any instance of its attachment, whatever the order in which the
// engine disposes of them; the last one frees every series the attachment made (duplicates and
// fit results too), and the record.
TEST(UdrAttachments, LastDisposedInstanceFreesEverySeries) {
  const Holdings baseline = Held();
  const std::vector<std::string> made = {"StatInit", "StatAdd",  "StatDuplicate",
                                         "StatLS",   "StatFree", "StatCount"};
  const std::vector<std::vector<std::string>> orders = {
      made,
      {made.rbegin(), made.rend()},
      {"StatCount", "StatFree", "StatInit", "StatAdd", "StatLS", "StatDuplicate"},
      {"StatLS", "StatInit", "StatCount", "StatDuplicate", "StatAdd", "StatFree"},
  };
  for (const std::vector<std::string>& order : orders) {
    SCOPED_TRACE(testing::Message() << "first disposed: " << order.front());
    ContextStandIn context;
    Attachment attachment(context);
    for (const std::string& name : made) attachment.Instance(name);
    const int32_t x = attachment.Init(), y = attachment.Init(), spare = attachment.Init();
    for (int i = 0; i < 5; ++i) {
      attachment.Add(x, i);
      attachment.Add(y, 3.0 * i + 1.0);
    }
    const int32_t copy = attachment.OnHandle("StatDuplicate", x);
    const int32_t fit = attachment.Fit(x, y, 1);
    ASSERT_TRUE(copy != 0 && fit != 0);
    EXPECT_EQ(attachment.Count(fit), 2);
    attachment.Free(spare);
    const Holdings held{baseline.series + 4, baseline.attachments + 1};

    for (const std::string& name : order) {
      EXPECT_EQ(Held(), held) << "freed before the last instance went, at " << name;
      attachment.Dispose(name);
    }
    EXPECT_EQ(Held(), baseline);
  }
}

// The engine gives a later attachment the context address of one that has ended: it gets a new
// record, and the old attachment's handles stay dead for it.
TEST(UdrAttachments, ReusedContextAddressStartsAFreshAttachment) {
  const Holdings baseline = Held();
  ContextStandIn context;
  int32_t old = 0;
  {
    Attachment first(context);
    old = first.Init();
    first.Add(old, 1.0);
  }
  EXPECT_EQ(Held(), baseline);
  Attachment second(context);
  EXPECT_EQ(second.Count(old), 0);
  const int32_t fresh = second.Init();
  EXPECT_NE(fresh, 0);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(second.Add(fresh, 5.0), 0);  // StatAdd answers the value's index
  EXPECT_EQ(second.Count(fresh), 1);
  second.DisposeAll();
  EXPECT_EQ(Held(), baseline);
}

// An instance disposed of while the attachment goes on (a routine that is recompiled) and made
// again joins the same record: the attachment keeps its series.
TEST(UdrAttachments, InstanceMadeAgainJoinsItsAttachment) {
  ContextStandIn context;
  Attachment attachment(context);
  const int32_t h = attachment.Init();
  attachment.Add(h, 4.0);
  attachment.Dispose("StatAdd");
  EXPECT_EQ(attachment.Add(h, 6.0), 1);  // the second value's index
  attachment.Dispose("StatInit");
  EXPECT_EQ(attachment.Count(h), 2);
  EXPECT_NE(attachment.Init(), 0);
}

// The engine may dispose of an attachment's instances on another thread than its calls ran on.
TEST(UdrAttachments, DisposedOnAnotherThread) {
  const Holdings baseline = Held();
  ContextStandIn context;
  Attachment attachment(context);
  const int32_t h = attachment.Init();
  for (int i = 0; i < 1000; ++i) attachment.Add(h, i);
  std::thread([&] { attachment.DisposeAll(); }).join();
  EXPECT_EQ(Held(), baseline);
}

// Many attachments at once, each on its own thread, made, used and ended: none sees another's
// series and nothing is left behind.
TEST(UdrAttachments, ConcurrentAttachmentsLeaveNothing) {
  const Holdings baseline = Held();
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 50; ++round) {
        ContextStandIn context;
        Attachment attachment(context);
        std::vector<int32_t> handles;
        for (int i = 0; i < 20; ++i) handles.push_back(attachment.Init());
        for (int32_t h : handles) attachment.Add(h, t);
        for (int32_t h : handles) failures[t] += attachment.Count(h) != 1;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
  EXPECT_EQ(Held(), baseline);
}

// ---- Users ----

// One row of StatUsage, read through the output format that the procedure's setup gives the
// engine (Firebird's own metadata builder, from libfbclient).
struct UsageRow {
  bool processRow;  // USER_NAME NULL
  std::string user;
  int32_t attachments, liveSeries;
  int64_t values, bytesHeld, bytesReserved;
  int32_t seriesBudget;
  int64_t bytesBudget;
};

std::vector<UsageRow> Usage(ContextStandIn& context) {
  std::vector<UsageRow> rows;
  qal::test::EngineStatus status(gMaster);
  Firebird::IUdrProcedureFactory* factory = gRegistry->procedures.at("StatUsage");
  Firebird::IMetadataBuilder* in = gMaster->getMetadataBuilder(&status.wrapper, 0);
  Firebird::IMetadataBuilder* out = gMaster->getMetadataBuilder(&status.wrapper, 8);
  factory->setup(&status.wrapper, context.get(), nullptr, in, out);
  EXPECT_FALSE(status.Failed());
  Firebird::IMessageMetadata* metadata = out->getMetadata(&status.wrapper);
  std::vector<unsigned char> message(metadata->getMessageLength(&status.wrapper));
  Firebird::IExternalProcedure* procedure =
      factory->newItem(&status.wrapper, context.get(), nullptr);
  Firebird::IExternalResultSet* report =
      procedure->open(&status.wrapper, context.get(), nullptr, message.data());
  EXPECT_NE(report, nullptr);
  auto field = [&](unsigned i, auto value) {
    std::memcpy(&value, message.data() + metadata->getOffset(&status.wrapper, i), sizeof value);
    return value;
  };
  while (report != nullptr && report->fetch(&status.wrapper)) {
    UsageRow row{};
    int16_t null = 0;
    std::memcpy(&null, message.data() + metadata->getNullOffset(&status.wrapper, 0), sizeof null);
    row.processRow = null != 0;
    if (!row.processRow) {
      const uint16_t length = field(0, uint16_t{});
      row.user.assign(reinterpret_cast<const char*>(message.data()) +
                          metadata->getOffset(&status.wrapper, 0) + 2,
                      length);
    }
    row.attachments = field(1, int32_t{});
    row.liveSeries = field(2, int32_t{});
    row.values = field(3, int64_t{});
    row.bytesHeld = field(4, int64_t{});
    row.bytesReserved = field(5, int64_t{});
    row.seriesBudget = field(6, int32_t{});
    row.bytesBudget = field(7, int64_t{});
    rows.push_back(row);
  }
  if (report != nullptr) report->dispose();
  procedure->dispose();
  metadata->release();
  in->release();
  out->release();
  EXPECT_FALSE(status.Failed());
  return rows;
}

const UsageRow* RowOf(const std::vector<UsageRow>& rows, const std::string& user) {
  for (const UsageRow& row : rows) {
    if (!row.processRow && row.user == user) return &row;
  }
  return nullptr;
}

// A user's attachments share one cap on live series: past it, that user's creations reclaim its
// own longest-unused series, from any of its attachments, and never another user's, idle or in
// use. The victim's results stay exact and its report right.
TEST(UdrUsers, ACreationPastTheCapReclaimsOnlyTheUsersOwnSeries) {
  ContextStandIn victimContext("VICTIM"), attackerContext("ATTACKER"), secondContext("ATTACKER");
  Attachment victim(victimContext), attacker(attackerContext), second(secondContext);
  const int32_t idle = victim.Init(), busy = victim.Init();
  for (double v : {89411.5, 1.25, 3.0}) victim.Add(idle, v);
  const std::vector<UsageRow> before = Usage(attackerContext);
  const int32_t cap = RowOf(before, "ATTACKER")->seriesBudget;
  ASSERT_GT(cap, 0);
  std::vector<int32_t> made;
  int busyValues = 0;
  for (int32_t i = 0; i < cap + 5000; ++i) {
    made.push_back((i % 2 == 0 ? attacker : second).Init());
    ASSERT_NE(made.back(), 0) << i;
    if (i % 50000 == 0) busyValues += victim.Add(busy, i) >= 0;
  }
  EXPECT_EQ(victim.Count(idle), 3);
  EXPECT_EQ(qal::test::Bits(victim.Real("StatSum", idle)), qal::test::Bits(89415.75));
  EXPECT_EQ(victim.Count(busy), busyValues);
  // The first 5000 are the attacker's longest unused: those went, the rest live (StatClear
  // answers a live handle itself, a dead one 0).
  int firstAlive = 0, lastDead = 0;
  for (size_t i = 0; i < made.size(); ++i) {
    const bool alive = (i % 2 == 0 ? attacker : second).OnHandle("StatClear", made[i]) != 0;
    (i < 5000 ? firstAlive : lastDead) += i < 5000 ? alive : !alive;
  }
  EXPECT_EQ(firstAlive, 0);
  EXPECT_EQ(lastDead, 0);

  const std::vector<UsageRow> seen = Usage(victimContext);
  ASSERT_EQ(seen.size(), 1u) << "a user sees its own row only";
  EXPECT_EQ(seen[0].user, "VICTIM");
  EXPECT_EQ(seen[0].attachments, 1);
  EXPECT_EQ(seen[0].liveSeries, 2);
  EXPECT_EQ(seen[0].values, 3 + busyValues);
  EXPECT_EQ(seen[0].bytesHeld, 8 * (3 + busyValues));
  const std::vector<UsageRow> after = Usage(attackerContext);
  const UsageRow* attackerRow = RowOf(after, "ATTACKER");
  ASSERT_NE(attackerRow, nullptr);
  EXPECT_EQ(attackerRow->attachments, 2);
  EXPECT_EQ(attackerRow->liveSeries, cap);
  EXPECT_EQ(attackerRow->values, 0);
  attacker.DisposeAll();
  second.DisposeAll();
  const std::vector<UsageRow> end = Usage(victimContext);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].liveSeries, 2);
}

// SYSDBA sees every user's row and the process's; the figures add up, bytes reserved count each
// record and array at its reserved size, and the budgets are this load's.
TEST(UdrUsers, TheAdministratorSeesEveryRow) {
  ContextStandIn aliceContext("ALICE"), bobContext("BOB"), adminContext("SYSDBA");
  Attachment alice(aliceContext), bob(bobContext);
  const int32_t a = alice.Init();
  for (int i = 0; i < 40; ++i) alice.Add(a, i);  // grown to 64 slots
  const int32_t b1 = bob.Init(), b2 = bob.Init();
  bob.Add(b1, 1.0);
  ASSERT_TRUE(a != 0 && b1 != 0 && b2 != 0);
  const std::vector<UsageRow> rows = Usage(adminContext);
  const UsageRow* aliceRow = RowOf(rows, "ALICE");
  const UsageRow* bobRow = RowOf(rows, "BOB");
  ASSERT_TRUE(aliceRow != nullptr && bobRow != nullptr);
  ASSERT_TRUE(rows.back().processRow) << "the process's row comes last";
  const UsageRow& process = rows.back();
  // A series record and its array: the record's size is the difference of two reports.
  EXPECT_EQ(aliceRow->liveSeries, 1);
  EXPECT_EQ(aliceRow->values, 40);
  EXPECT_EQ(aliceRow->bytesHeld, 320);
  EXPECT_EQ(bobRow->liveSeries, 2);
  EXPECT_EQ(bobRow->values, 1);
  const int64_t record = bobRow->bytesReserved / 2 - 32 * 8;
  EXPECT_GT(record, 0);
  EXPECT_EQ(aliceRow->bytesReserved, record + 64 * 8);
  EXPECT_EQ(process.seriesBudget, 1048575);
  EXPECT_EQ(aliceRow->seriesBudget, 1048575 / 4);
  EXPECT_EQ(aliceRow->bytesBudget, process.bytesBudget / 4);
  int64_t series = 0, values = 0, reserved = 0, attachments = 0;
  for (const UsageRow& row : rows) {
    if (row.processRow) continue;
    series += row.liveSeries;
    values += row.values;
    reserved += row.bytesReserved;
    attachments += row.attachments;
  }
  EXPECT_EQ(process.liveSeries, series);
  EXPECT_EQ(process.values, values);
  EXPECT_EQ(process.bytesHeld, 8 * values);
  EXPECT_EQ(process.bytesReserved, reserved);
  EXPECT_EQ(process.attachments, attachments);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s path/to/qal_stat_udr_probe.so\n", argv[0]);
    return 64;
  }
  gProbePath = argv[1];
  void* module = dlopen(gProbePath, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  gMaster = Firebird::fb_get_master_interface();
  gRegistry = new qal::test::UdrRegistry(gMaster);
  auto entry =
      reinterpret_cast<qal::test::UdrEntryPoint>(dlsym(module, qal::test::kUdrEntryPointName));
  static FB_BOOLEAN unloaded = FB_FALSE;
  Firebird::IStatus* status = gMaster->getStatus();
  if (entry == nullptr ||
      (entry(status, &unloaded, gRegistry), status->getState() & Firebird::IStatus::STATE_ERRORS)) {
    std::fprintf(stderr, "the module did not register its functions\n");
    return 1;
  }
  status->dispose();
  return RUN_ALL_TESTS();
}
