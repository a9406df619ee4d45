// The rows are made when the procedure is opened: the users' records are copied under their
// lock, then the handle table is walked for each user's series and values (boundary's
// VisitLiveSeries), and fetch hands them out one by one. Nothing is ever reported as an error:
// a report that cannot be made (no memory) has no rows.
#include "udr/usage_procedure.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/byte_budget.h"
#include "base/heap.h"
#include "boundary/handle_table.h"
#include "udr/attachment.h"
#include "udr/user.h"

namespace qal::udr {
namespace {

using Firebird::CheckStatusWrapper;

// The output message, laid out as the engine lays out what Describe tells it.
enum Column : unsigned {
  // Each name is both an index into kTypes and kOffsets and the engine's column number, counted
  // from 0. A column that is added or moved must change here, in kTypes and in WriteRow together.
  kUserName,
  kAttachments,
  kLiveSeries,
  kValuesHeld,
  kBytesHeld,
  kBytesReserved,
  kSeriesBudget,
  kBytesBudget,
  kColumns
};
constexpr unsigned kNameBytes = 63 * 4;  // VARCHAR(63) in UTF8
constexpr unsigned kUtf8 = 4;            // Firebird's number for the UTF8 character set
struct ColumnType {
  unsigned sqlType;
  unsigned length;  // of the value, a VARCHAR's without its 2-byte length
  unsigned size;    // in the message
  unsigned alignment;
};
// One entry per Column, in the same order. A VARCHAR is aligned to 2 because its value starts with
// a 16-bit length.
constexpr ColumnType kTypes[kColumns] = {
    {SQL_VARYING, kNameBytes, kNameBytes + 2, 2},
    {SQL_LONG, 4, 4, 4},
    {SQL_LONG, 4, 4, 4},
    {SQL_INT64, 8, 8, 8},
    {SQL_INT64, 8, 8, 8},
    {SQL_INT64, 8, 8, 8},
    {SQL_LONG, 4, 4, 4},
    {SQL_INT64, 8, 8, 8},
};
struct Offsets {
  unsigned value[kColumns];
  unsigned null[kColumns];
  unsigned length;
};
// Runs the engine's layout rule at compile time. The name takes 0 to 253 and its indicator 254, so
// the next column starts at 256 with its indicator at 260. kLiveSeries then rounds 262 up to 264,
// and kValuesHeld rounds 270 up to 272.
constexpr Offsets MakeOffsets() {
  Offsets o{};
  unsigned end = 0;
  for (unsigned i = 0; i < kColumns; ++i) {
    o.value[i] = (end + kTypes[i].alignment - 1) / kTypes[i].alignment * kTypes[i].alignment;
    o.null[i] = (o.value[i] + kTypes[i].size + 1) / 2 * 2;
    end = o.null[i] + 2;
  }
  o.length = end;
  return o;
}
constexpr Offsets kOffsets = MakeOffsets();

bool Failed(const CheckStatusWrapper* status) {
  return (status->getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

// One report line in wide integers, narrowed only when written out. The two pointers are borrowed:
// the report frees its array of rows, never what they point to.
struct Row {
  const char* user;  // nullptr: the process
  // The key by which Fill finds a series' row; nullptr in the process row, which is never searched
  // for.
  const SeriesUser* series;
  int64_t attachments;
  int64_t liveSeries;
  int64_t values;
  int64_t bytesReserved;
  int64_t seriesBudget;
  int64_t bytesBudget;
};

// T must have the width that kTypes gives the column: int32_t for SQL_LONG, int64_t for SQL_INT64.
// The copy takes its size from T, so a wider type would run into the indicator and a narrower one
// would leave old bytes behind.
template <typename T>
void Put(unsigned char* out, Column column, T value) {
  const ISC_SHORT notNull = 0;
  std::memcpy(out + kOffsets.value[column], &value, sizeof value);
  std::memcpy(out + kOffsets.null[column], &notNull, sizeof notNull);
}

void WriteRow(unsigned char* out, const Row& row) {
  if (row.user == nullptr) {
    const ISC_SHORT null = -1;
    // The process has no name, so only the indicator is set. The value bytes may still hold the
    // previous row's name, which a reader must ignore.
    std::memcpy(out + kOffsets.null[kUserName], &null, sizeof null);
  } else {
    // A VARCHAR carries its length in front and no terminating zero. Names longer than 252 bytes
    // are cut to fit the field; "ANNA" gives the prefix 4 and four bytes.
    const std::size_t length = std::min<std::size_t>(std::strlen(row.user), kNameBytes);
    const ISC_USHORT prefix = static_cast<ISC_USHORT>(length);
    std::memcpy(out + kOffsets.value[kUserName], &prefix, sizeof prefix);
    std::memcpy(out + kOffsets.value[kUserName] + 2, row.user, length);
    const ISC_SHORT notNull = 0;
    std::memcpy(out + kOffsets.null[kUserName], &notNull, sizeof notNull);
  }
  // For the SQL INTEGER columns: 3000000000 is shown as 2147483647 instead of wrapping to a
  // negative number.
  const auto clamp32 = [](int64_t v) {
    return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
  };
  Put(out, kAttachments, clamp32(row.attachments));
  Put(out, kLiveSeries, clamp32(row.liveSeries));
  Put(out, kValuesHeld, row.values);
  // The bytes of the values alone, 8 each: 1000 values give 8000. The next column shows what is
  // charged to the budget.
  Put(out, kBytesHeld, static_cast<int64_t>(row.values * sizeof(double)));
  Put(out, kBytesReserved, row.bytesReserved);
  Put(out, kSeriesBudget, clamp32(row.seriesBudget));
  Put(out, kBytesBudget, row.bytesBudget);
}

// Whether the caller may see every row: SYSDBA, or RDB$ADMIN in use in its attachment (Firebird 4
// and later also count a role granted by default, which only RDB$ROLE_IN_USE sees; Firebird 3
// has only CURRENT_ROLE). Asked of the caller's own attachment and transaction; any failure
// counts as no.
bool SeesEveryRow(Firebird::IExternalContext* context, const char* user) {
  if (std::strcmp(user, "SYSDBA") == 0) return true;
  Firebird::IMaster* master = context->getMaster();
  if (master == nullptr) return false;
  Firebird::IStatus* raw = master->getStatus();
  // A status of its own, so that a failed query here never shows up as an error of the caller's
  // statement.
  CheckStatusWrapper status(raw);
  bool admin = false;
  Firebird::IAttachment* attachment = context->getAttachment(&status);
  Firebird::ITransaction* transaction =
      Failed(&status) ? nullptr : context->getTransaction(&status);
  Firebird::IMetadataBuilder* builder =
      Failed(&status) ? nullptr : master->getMetadataBuilder(&status, 1);
  // Each step runs only if those before it succeeded, and a pointer not obtained stays null, so
  // the releases at the end serve every path.
  Firebird::IMessageMetadata* metadata = nullptr;
  if (builder != nullptr && !Failed(&status)) {
    builder->setType(&status, 0, SQL_LONG);
    builder->setLength(&status, 0, sizeof(int32_t));
    builder->setScale(&status, 0, 0);
    if (!Failed(&status)) metadata = builder->getMetadata(&status);
  }
  // The answer goes into a fixed 16-byte buffer, so a longer message is turned down before any
  // query runs. One INTEGER with its indicator needs 6 bytes.
  if (attachment != nullptr && transaction != nullptr && metadata != nullptr && !Failed(&status) &&
      metadata->getMessageLength(&status) <= 16 && !Failed(&status)) {
    static const char* const kQueries[] = {
        "SELECT CASE WHEN RDB$ROLE_IN_USE('RDB$ADMIN') THEN 1 ELSE 0 END FROM RDB$DATABASE",
        "SELECT CASE WHEN CURRENT_ROLE = 'RDB$ADMIN' THEN 1 ELSE 0 END FROM RDB$DATABASE"};
    const unsigned valueOffset = metadata->getOffset(&status, 0);
    const unsigned nullOffset = metadata->getNullOffset(&status, 0);
    for (const char* query : kQueries) {
      if (Failed(&status)) break;
      alignas(8) unsigned char out[16] = {};
      attachment->execute(&status, transaction, 0, query, SQL_DIALECT_V6, nullptr, nullptr,
                          metadata, out);
      // The first query that runs decides, even when its answer is 0; the second is tried only
      // after an error.
      if (!Failed(&status)) {
        int32_t answer = 0;
        ISC_SHORT null = 0;
        std::memcpy(&answer, out + valueOffset, sizeof answer);
        std::memcpy(&null, out + nullOffset, sizeof null);
        admin = null == 0 && answer == 1;
        break;
      }
      // Without clearing the error, the check at the top of the loop would end it before the
      // second query.
      status.init();  // Firebird 3 has no RDB$ROLE_IN_USE: the next query
    }
  }
  if (metadata != nullptr) metadata->release();
  if (builder != nullptr) builder->release();
  if (transaction != nullptr) transaction->release();
  if (attachment != nullptr) attachment->release();
  raw->dispose();
  return admin;
}

class Report final : public Firebird::IExternalResultSetImpl<Report, CheckStatusWrapper> {
 public:
  // A report without rows, for when none can be made.
  static Report* Empty() noexcept {
    // Shared by all callers, so it must hold no state. With a null out_, fetch stops before it
    // touches rows_ or next_, and dispose leaves the object alone.
    static Report empty(nullptr);
    return &empty;
  }

  // The rows for a caller of `user`, written into `out` one per fetch; an empty report when they
  // cannot be made.
  static Firebird::IExternalResultSet* Make(User* user, bool everyRow, void* out) noexcept {
    void* block = Allocate(sizeof(Report));
    if (block == nullptr) return Empty();
    Report* report = new (block) Report(out);
    if (!report->Fill(user, everyRow)) {
      report->dispose();
      return Empty();
    }
    return report;
  }

  FB_BOOLEAN fetch(CheckStatusWrapper*) override {
    if (out_ == nullptr || next_ >= count_) return FB_FALSE;
    // Every row goes into the same engine buffer, overwriting the one before.
    WriteRow(static_cast<unsigned char*>(out_), rows_[next_++]);
    return FB_TRUE;
  }

  void dispose() override {
    if (this == Empty()) return;
    Release(rows_);
    this->~Report();
    Release(this);
  }

 private:
  explicit Report(void* out) noexcept : out_(out) {}

  // Copies the user records, adds a process row behind them, tallies the live series into both,
  // then sorts by name. The sources are read one after another, not under one lock, so while other
  // attachments work the process row need not equal the sum of the users' rows.
  bool Fill(User* caller, bool everyRow) noexcept {
    std::size_t users = 1;
    User::Row* found = nullptr;
    if (everyRow) {
      // The users may grow in number between the count and the copy: the first `room` count.
      const std::size_t room = User::Rows(nullptr, 0) + 8;
      found = static_cast<User::Row*>(Allocate(room * sizeof(User::Row)));
      if (found == nullptr) return false;
      users = std::min(User::Rows(found, room), room);
    } else {
      found = static_cast<User::Row*>(Allocate(sizeof(User::Row)));
      if (found == nullptr) return false;
      found[0] = caller->RowOf();
    }
    // The extra row is for the process. It is allocated and tallied for an ordinary caller too,
    // but then left out of count_.
    rows_ = static_cast<Row*>(Allocate((users + 1) * sizeof(Row)));
    if (rows_ == nullptr) {
      Release(found);
      return false;
    }
    for (std::size_t i = 0; i < users; ++i) {
      const User::Row& u = found[i];
      // The series and value counts start at 0 and are filled by the walk below. Byte limits are
      // unsigned, so one above INT64_MAX is capped to keep the signed column from going negative.
      rows_[i] = Row{u.user->name(),
                     const_cast<User*>(u.user)->series(),
                     u.attachments,
                     0,
                     0,
                     static_cast<int64_t>(u.bytesHeld),
                     u.seriesLimit,
                     static_cast<int64_t>(std::min<uint64_t>(u.byteLimit, INT64_MAX))};
    }
    Release(found);
    // The binary search in the walk needs this order by series address, so the sort by name must
    // wait until the walk is over.
    std::sort(rows_, rows_ + users, [](const Row& a, const Row& b) { return a.series < b.series; });
    Row& process = rows_[users];
    process = Row{nullptr,
                  nullptr,
                  Attachment::LiveCount(),
                  0,
                  0,
                  static_cast<int64_t>(ProcessBudget().held()),
                  kSlotCount - 1,
                  static_cast<int64_t>(std::min<uint64_t>(ProcessBudget().limit(), INT64_MAX))};
    struct Tally {
      Row* rows;
      std::size_t users;
    } tally{rows_, users};
    // The callback captures nothing; its state travels through the context pointer.
    VisitLiveSeries(
        [](void* context, const SeriesUser* user, int32_t values) {
          Tally& t = *static_cast<Tally*>(context);
          Row& all = t.rows[t.users];
          // Counted before the owner is looked up: a series whose user has no row here, such as
          // another user's when an ordinary caller asks, still belongs to the process total.
          ++all.liveSeries;
          all.values += values;
          Row* end = t.rows + t.users;
          Row* row = std::lower_bound(
              t.rows, end, user, [](const Row& r, const SeriesUser* u) { return r.series < u; });
          // lower_bound gives the first row not below the key, which may be a different user's or
          // the end, hence both tests.
          if (row != end && row->series == user) {
            ++row->liveSeries;
            row->values += values;
          }
        },
        &tally);
    // By name, the process last; only admins see it.
    std::sort(rows_, rows_ + users,
              [](const Row& a, const Row& b) { return std::strcmp(a.user, b.user) < 0; });
    // With 3 users an admin gets 4 rows; an ordinary caller gets 1, its own.
    count_ = everyRow ? users + 1 : users;
    return true;
  }

  void* const out_;
  Row* rows_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

class Procedure final : public Firebird::IExternalProcedureImpl<Procedure, CheckStatusWrapper> {
 public:
  // Joins the attachment's record, as each function instance does. A successful Join must be
  // paired with one Leave, here if the allocation fails, otherwise in dispose.
  static Procedure* Make(Firebird::IExternalContext* context) noexcept {
    Attachment* attachment = Attachment::Join(context);
    if (attachment == nullptr) return Neutral();
    void* block = Allocate(sizeof(Procedure));
    if (block == nullptr) {
      attachment->Leave();
      return Neutral();
    }
    return new (block) Procedure(attachment);
  }

  void dispose() override {
    if (attachment_ == nullptr) return;
    attachment_->Leave();
    this->~Procedure();
    Release(this);
  }

  void getCharSet(CheckStatusWrapper*, Firebird::IExternalContext*, char*, unsigned) override {}

  Firebird::IExternalResultSet* open(CheckStatusWrapper*, Firebird::IExternalContext* context,
                                     void*, void* out) override {
    try {
      // The shared neutral instance has no attachment and so no user to report on.
      if (attachment_ == nullptr || context == nullptr) return Report::Empty();
      User* user = attachment_->user();
      // The right to see all rows is asked at every open, so a changed role counts from the next
      // open on.
      return Report::Make(user, SeesEveryRow(context, user->name()), out);
    } catch (...) {
      return Report::Empty();
    }
  }

 private:
  explicit Procedure(Attachment* attachment) noexcept : attachment_(attachment) {}
  static Procedure* Neutral() noexcept {
    static Procedure instance(nullptr);
    return &instance;
  }
  Attachment* const attachment_;
};

class Factory final : public Firebird::IUdrProcedureFactoryImpl<Factory, CheckStatusWrapper> {
 public:
  // The factory is a static object, so there is nothing to free.
  void dispose() override {}

  // No input; the output as kTypes gives it. A declaration with other columns is refused.
  void setup(CheckStatusWrapper* status, Firebird::IExternalContext*, Firebird::IRoutineMetadata*,
             Firebird::IMetadataBuilder* in, Firebird::IMetadataBuilder* out) override {
    (void)in;
    for (unsigned i = 0; i < kColumns && !Failed(status); ++i) {
      out->setType(status, i, kTypes[i].sqlType);
      out->setSubType(status, i, 0);
      // The length without the prefix, 252 for the name, although the field takes 254 bytes in the
      // message.
      out->setLength(status, i, kTypes[i].length);
      out->setScale(status, i, 0);
      if (i == kUserName) out->setCharSet(status, i, kUtf8);
    }
    if (Failed(status)) return;
    Firebird::IMessageMetadata* metadata = out->getMetadata(status);
    if (Failed(status) || metadata == nullptr) return;
    // The types were set just above, so the number of columns and their positions are what is left
    // to compare. WriteRow relies on these offsets without checking them again.
    bool same = metadata->getCount(status) == kColumns;
    for (unsigned i = 0; same && i < kColumns && !Failed(status); ++i) {
      same = metadata->getOffset(status, i) == kOffsets.value[i] &&
             metadata->getNullOffset(status, i) == kOffsets.null[i];
    }
    metadata->release();
    // An error the engine has already reported is kept, not replaced by this one.
    if (!same && !Failed(status)) {
      static const intptr_t kMismatch[] = {
          isc_arg_gds, isc_random, isc_arg_string,
          reinterpret_cast<intptr_t>("qal_stat_udr: StatUsage is declared with other columns "
                                     "than sql/qal_stat_udr.sql gives it"),
          isc_arg_end};
      status->setErrors(kMismatch);
    }
  }

  Firebird::IExternalProcedure* newItem(CheckStatusWrapper*, Firebird::IExternalContext* context,
                                        Firebird::IRoutineMetadata*) override {
    return Procedure::Make(context);
  }
};

}  // namespace

Firebird::IUdrProcedureFactory* UsageProcedureFactory() noexcept {
  // Made on the first call and kept until the module goes, since the engine holds the pointer
  // after registration.
  static Factory factory;
  return &factory;
}

}  // namespace qal::udr
