// A stand-in for Firebird's side of the UDR interface, for qal_stat_udr.dll under Wine: loads
// the module by name, calls firebird_udr_plugin with a registry of its own, and drives the 29
// registered functions through the interfaces as the engine does, with messages laid out as the
// server lays them out (each value at its type's alignment, then a 16-bit null indicator). Each
// function is turned back into an entry point of the legacy form, so that the exact-case table
// and the differential series run through the UDR module and through qal_stat.dll in the same
// process, result for result. A declaration with another number of arguments must be refused.
//
//   udr_host_test  (from the folder that holds qal_stat.dll and qal_stat_udr.dll)
#define WIN32_LEAN_AND_MEAN
#include <firebird/Interface.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "check.h"
#include "differential.h"
#include "neutral_sweep.h"
#include "qal_api.h"
#include "udr_stand_in.h"

namespace {

using Firebird::CheckStatusWrapper;

// ---- The engine's objects ----

// A status vector as the engine hands one to every call: it keeps the state and the first
// string argument of an error.
class HostStatus final : public Firebird::IStatusImpl<HostStatus, CheckStatusWrapper> {
 public:
  void dispose() override {}
  void init() override {
    state_ = 0;
    message_.clear();
  }
  unsigned getState() const override { return state_; }
  void setErrors2(unsigned, const intptr_t* value) override { setErrors(value); }
  void setWarnings2(unsigned, const intptr_t*) override { state_ |= STATE_WARNINGS; }
  void setErrors(const intptr_t* value) override {
    state_ |= STATE_ERRORS;
    for (const intptr_t* v = value; v != nullptr && *v != isc_arg_end; v += 2) {
      if (v[0] == isc_arg_string && message_.empty()) {
        message_ = reinterpret_cast<const char*>(v[1]);
      }
    }
  }
  void setWarnings(const intptr_t*) override { state_ |= STATE_WARNINGS; }
  const intptr_t* getErrors() const override { return kNoErrors; }
  const intptr_t* getWarnings() const override { return kNoErrors; }
  IStatus* clone() const override { return nullptr; }

  bool Failed() const { return (state_ & STATE_ERRORS) != 0; }
  const std::string& Message() const { return message_; }

 private:
  static constexpr intptr_t kNoErrors[] = {isc_arg_gds, 0, isc_arg_end};
  unsigned state_ = 0;
  std::string message_;
};

void InvalidIndex(CheckStatusWrapper* status) {
  static const intptr_t kError[] = {isc_arg_gds, isc_invalid_index_val, isc_arg_end};
  status->setErrors(kError);
}

struct Field {
  unsigned type = SQL_LONG + 1;
  int subType = 0;
  unsigned length = 4;
  int scale = 0;
  unsigned charSet = 0;
  unsigned offset = 0;
  unsigned nullOffset = 0;
};

// The alignment the server gives a value of each SQL type in a message.
unsigned Alignment(unsigned type) {
  switch (type & ~1u) {
    case SQL_DOUBLE:
    case SQL_INT64:
    case SQL_D_FLOAT:
      return 8;
    case SQL_LONG:
    case SQL_FLOAT:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_QUAD:
    case SQL_BLOB:
      return 4;
    case SQL_SHORT:
    case SQL_VARYING:
      return 2;
    default:
      return 1;
  }
}

unsigned AlignUp(unsigned value, unsigned alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

class HostMetadata final : public Firebird::IMessageMetadataImpl<HostMetadata, CheckStatusWrapper> {
 public:
  explicit HostMetadata(std::vector<Field> fields) : fields_(std::move(fields)) {
    unsigned end = 0;
    for (Field& f : fields_) {
      const unsigned bytes = (f.type & ~1u) == SQL_VARYING ? f.length + 2 : f.length;
      f.offset = AlignUp(end, Alignment(f.type));
      f.nullOffset = AlignUp(f.offset + bytes, 2);
      end = f.nullOffset + 2;
    }
    length_ = end;
  }
  void addRef() override { ++references_; }
  int release() override {
    if (--references_ != 0) return 1;
    delete this;
    return 0;
  }
  unsigned getCount(CheckStatusWrapper*) override { return unsigned(fields_.size()); }
  const char* getField(CheckStatusWrapper*, unsigned) override { return ""; }
  const char* getRelation(CheckStatusWrapper*, unsigned) override { return ""; }
  const char* getOwner(CheckStatusWrapper*, unsigned) override { return ""; }
  const char* getAlias(CheckStatusWrapper*, unsigned) override { return ""; }
  unsigned getType(CheckStatusWrapper* s, unsigned i) override { return At(s, i).type; }
  FB_BOOLEAN isNullable(CheckStatusWrapper* s, unsigned i) override { return At(s, i).type & 1; }
  int getSubType(CheckStatusWrapper* s, unsigned i) override { return At(s, i).subType; }
  unsigned getLength(CheckStatusWrapper* s, unsigned i) override { return At(s, i).length; }
  int getScale(CheckStatusWrapper* s, unsigned i) override { return At(s, i).scale; }
  unsigned getCharSet(CheckStatusWrapper* s, unsigned i) override { return At(s, i).charSet; }
  unsigned getOffset(CheckStatusWrapper* s, unsigned i) override { return At(s, i).offset; }
  unsigned getNullOffset(CheckStatusWrapper* s, unsigned i) override { return At(s, i).nullOffset; }
  Firebird::IMetadataBuilder* getBuilder(CheckStatusWrapper*) override { return nullptr; }
  unsigned getMessageLength(CheckStatusWrapper*) override { return length_; }

 private:
  const Field& At(CheckStatusWrapper* status, unsigned index) {
    static const Field kNone{};
    if (index < fields_.size()) return fields_[index];
    InvalidIndex(status);
    return kNone;
  }
  std::vector<Field> fields_;
  unsigned length_ = 0;
  int references_ = 1;
};

class HostBuilder final : public Firebird::IMetadataBuilderImpl<HostBuilder, CheckStatusWrapper> {
 public:
  explicit HostBuilder(std::vector<Field> fields) : fields_(std::move(fields)) {}
  void addRef() override { ++references_; }
  int release() override {
    if (--references_ != 0) return 1;
    delete this;
    return 0;
  }
  void setType(CheckStatusWrapper* s, unsigned i, unsigned type) override {
    if (Field* f = At(s, i)) f->type = type;
  }
  void setSubType(CheckStatusWrapper* s, unsigned i, int subType) override {
    if (Field* f = At(s, i)) f->subType = subType;
  }
  void setLength(CheckStatusWrapper* s, unsigned i, unsigned length) override {
    if (Field* f = At(s, i)) f->length = length;
  }
  void setCharSet(CheckStatusWrapper* s, unsigned i, unsigned charSet) override {
    if (Field* f = At(s, i)) f->charSet = charSet;
  }
  void setScale(CheckStatusWrapper* s, unsigned i, int scale) override {
    if (Field* f = At(s, i)) f->scale = scale;
  }
  void truncate(CheckStatusWrapper*, unsigned count) override {
    if (count < fields_.size()) fields_.resize(count);
  }
  void moveNameToIndex(CheckStatusWrapper* s, const char*, unsigned) override { InvalidIndex(s); }
  void remove(CheckStatusWrapper* s, unsigned i) override {
    if (At(s, i) != nullptr) fields_.erase(fields_.begin() + i);
  }
  unsigned addField(CheckStatusWrapper*) override {
    fields_.emplace_back();
    return unsigned(fields_.size() - 1);
  }
  Firebird::IMessageMetadata* getMetadata(CheckStatusWrapper*) override {
    return new HostMetadata(fields_);
  }

 private:
  Field* At(CheckStatusWrapper* status, unsigned index) {
    if (index < fields_.size()) return &fields_[index];
    InvalidIndex(status);
    return nullptr;
  }
  std::vector<Field> fields_;
  int references_ = 1;
};

// The engine's registry: what the module registers.
qal::test::UdrRegistry registry;

// ---- The 29 functions as entry points of the legacy form ----

template <typename T>
constexpr unsigned kSqlType = SQL_LONG;  // handles and integers: INTEGER
template <>
constexpr unsigned kSqlType<double> = SQL_DOUBLE;
template <>
constexpr unsigned kSqlType<StatTimeStamp> = SQL_TIMESTAMP;

// As sql/qal_stat_udr.sql declares them: nullable INTEGER, DOUBLE PRECISION, TIMESTAMP.
template <typename... T>
std::vector<Field> Declared() {
  return {Field{kSqlType<T> + 1, 0, unsigned{sizeof(T)}, 0, 0, 0, 0}...};
}

// The context the engine passes for one attachment. The module tells attachments apart by this
// address alone and calls nothing on it, as the stand-in has none of the engine's objects.
Firebird::IExternalContext* Attachment() {
  static qal::test::ContextStandIn attachment;
  return attachment.get();
}

struct Made {
  Firebird::IExternalFunction* function = nullptr;
  Firebird::IMessageMetadata* in = nullptr;
  Firebird::IMessageMetadata* out = nullptr;
};

Made made[kQalEntryCount];

// Sets function `index` up as the engine does on its first call: the declared messages, the
// factory's setup, the formats the builders then give.
template <typename R, typename... A>
Made& Make(int index) {
  Made& m = made[index];
  if (m.function != nullptr) return m;
  HostStatus raw;
  CheckStatusWrapper status(&raw);
  auto* in = new HostBuilder(Declared<A...>());
  auto* out = new HostBuilder(Declared<R>());
  Firebird::IUdrFunctionFactory* factory = registry.inOrder[index].factory;
  factory->setup(&status, Attachment(), nullptr, in, out);
  CHECK(!raw.Failed(), "setup of %s: %s", kQalExportNames[index], raw.Message().c_str());
  m.in = in->getMetadata(&status);
  m.out = out->getMetadata(&status);
  m.function = factory->newItem(&status, Attachment(), nullptr);
  in->release();
  out->release();
  return m;
}

template <typename T>
void Put(std::vector<unsigned char>& message, Firebird::IMessageMetadata* format, unsigned i,
         const T* value) {
  HostStatus raw;
  CheckStatusWrapper status(&raw);
  const int16_t null = value == nullptr ? -1 : 0;
  std::memcpy(&message[format->getNullOffset(&status, i)], &null, sizeof null);
  if (value != nullptr) std::memcpy(&message[format->getOffset(&status, i)], value, sizeof *value);
}

template <typename R>
R Take(const std::vector<unsigned char>& message, Firebird::IMessageMetadata* format,
       const char* name) {
  HostStatus raw;
  CheckStatusWrapper status(&raw);
  int16_t null = 0;
  std::memcpy(&null, &message[format->getNullOffset(&status, 0)], sizeof null);
  CHECK(null == 0, "%s answered NULL", name);
  R result{};
  std::memcpy(&result, &message[format->getOffset(&status, 0)], sizeof result);
  return result;
}

// Runs function `index` once: the arguments into an input message, execute, the result out of
// the output message.
template <int Index, typename R, typename... A>
R Execute(const A*... arguments) {
  Made& m = Make<R, A...>(Index);
  HostStatus raw;
  CheckStatusWrapper status(&raw);
  // Bytes the engine has not written are garbage, as they may be in the server.
  std::vector<unsigned char> in(m.in->getMessageLength(&status), 0xA5);
  std::vector<unsigned char> out(m.out->getMessageLength(&status), 0xA5);
  unsigned i = 0;
  (Put(in, m.in, i++, arguments), ...);
  m.function->execute(&status, Attachment(), in.data(), out.data());
  CHECK(!raw.Failed(), "%s reported an error", kQalExportNames[Index]);
  return Take<R>(out, m.out, kQalExportNames[Index]);
}

template <int Index, typename F>
struct Thunk;

template <int Index, typename R, typename... A>
struct Thunk<Index, R (*)(const A*...)> {
  static R Call(const A*... arguments) {
    if constexpr (std::is_same_v<R, StatTimeStamp*>) {
      // Time-stamp results come back by value; the legacy form hands back a fresh record.
      const StatTimeStamp value = Execute<Index, StatTimeStamp>(arguments...);
      auto* record = static_cast<StatTimeStamp*>(std::malloc(sizeof(StatTimeStamp)));
      if (record != nullptr) *record = value;
      return record;
    } else {
      return Execute<Index, R>(arguments...);
    }
  }
};

QalApi UdrApi() {
  QalApi api{};
#define QAL_THUNK(name, result, arguments) \
  api.name = &Thunk<kQalIndex##name, decltype(api.name)>::Call;
  QAL_STAT_ENTRY_POINTS(QAL_THUNK)
#undef QAL_THUNK
  return api;
}

// ---- The cases ----

HMODULE udrModule;
FB_BOOLEAN engineUnloaded = FB_FALSE;
FB_BOOLEAN* moduleUnloaded = nullptr;

void* Resolve(void* context, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(context), name));
}

// The module exports firebird_udr_plugin and nothing else.
void ExportCases() {
  const auto* base = reinterpret_cast<const BYTE*>(udrModule);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  CHECK(directory.VirtualAddress != 0, "export directory");
  if (directory.VirtualAddress == 0) return;
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  CHECK(exports->NumberOfFunctions == 1 && exports->NumberOfNames == 1, "%lu functions, %lu names",
        static_cast<unsigned long>(exports->NumberOfFunctions),
        static_cast<unsigned long>(exports->NumberOfNames));
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  if (exports->NumberOfNames >= 1) {
    const char* name = reinterpret_cast<const char*>(base + names[0]);
    CHECK(std::strcmp(name, "firebird_udr_plugin") == 0, "exports %s", name);
  }
  CHECK(nt->OptionalHeader.AddressOfEntryPoint != 0, "the module has an entry point");
}

// The entry point registers the 29 functions, in ordinal order, and nothing else.
bool RegistrationCases() {
  auto entry =
      reinterpret_cast<qal::test::UdrEntryPoint>(Resolve(udrModule, qal::test::kUdrEntryPointName));
  CHECK(entry != nullptr, "firebird_udr_plugin not found");
  if (entry == nullptr) return false;
  HostStatus status;
  moduleUnloaded = entry(&status, &engineUnloaded, &registry);
  CHECK(!status.Failed(), "the entry point failed: %s", status.Message().c_str());
  CHECK(moduleUnloaded != nullptr && *moduleUnloaded == FB_FALSE, "the module's unload flag");
  CHECK(registry.others == 0, "%d triggers", registry.others);
  CHECK(registry.procedures.size() == 1 && registry.procedures.count("StatUsage") == 1,
        "%u procedures, not StatUsage alone", unsigned(registry.procedures.size()));
  CHECK(registry.inOrder.size() == kQalEntryCount, "%u functions registered",
        unsigned(registry.inOrder.size()));
  if (registry.inOrder.size() != kQalEntryCount) return false;
  bool same = true;
  for (int i = 0; i < kQalEntryCount; ++i) {
    const char* expected = kQalExportNames[i] + 1;  // no leading underscore
    CHECK(registry.inOrder[i].name == expected, "function %d is %s, expected %s", i,
          registry.inOrder[i].name.c_str(), expected);
    CHECK(registry.inOrder[i].factory != nullptr, "%s has no factory", expected);
    same = same && registry.inOrder[i].name == expected && registry.inOrder[i].factory != nullptr;
  }
  return same;
}

// A declaration with one argument too many or too few is refused at setup; one with other types
// is given the module's own types.
void DeclarationCases() {
  const std::vector<Field> real = Declared<double>(), integer = Declared<int32_t>();
  for (int i = 0; i < kQalEntryCount; ++i) {
    Firebird::IUdrFunctionFactory* factory = registry.inOrder[i].factory;
    HostStatus probeRaw;
    CheckStatusWrapper probe(&probeRaw);
    // The module's own argument count, from the declaration it accepted when the function was
    // first called.
    CHECK(made[i].in != nullptr, "%s was never called", kQalExportNames[i]);
    if (made[i].in == nullptr) continue;
    const unsigned count = made[i].in->getCount(&probe);
    for (int delta : {-1, +1}) {
      if (count == 0 && delta < 0) continue;
      std::vector<Field> fields(count + delta, integer[0]);
      HostStatus raw;
      CheckStatusWrapper status(&raw);
      auto* in = new HostBuilder(fields);
      auto* out = new HostBuilder(real);
      factory->setup(&status, Attachment(), nullptr, in, out);
      CHECK(raw.Failed(), "%s accepted %u arguments", kQalExportNames[i], count + delta);
      in->release();
      out->release();
    }
    // Every argument and the result declared as NUMERIC(18,2): converted to the module's types.
    std::vector<Field> numeric(count, Field{SQL_INT64 + 1, 0, 8, -2, 0, 0, 0});
    HostStatus raw;
    CheckStatusWrapper status(&raw);
    auto* in = new HostBuilder(numeric);
    auto* out = new HostBuilder({Field{SQL_VARYING + 1, 0, 40, 0, 0, 0, 0}});
    factory->setup(&status, Attachment(), nullptr, in, out);
    CHECK(!raw.Failed(), "%s refused other types: %s", kQalExportNames[i], raw.Message().c_str());
    Firebird::IMessageMetadata* given = in->getMetadata(&status);
    Firebird::IMessageMetadata* result = out->getMetadata(&status);
    for (unsigned k = 0; k < count; ++k) {
      CHECK((given->getType(&status, k) & ~1u) == (made[i].in->getType(&status, k) & ~1u) &&
                given->getScale(&status, k) == 0,
            "%s argument %u is type %u scale %d", kQalExportNames[i], k, given->getType(&status, k),
            given->getScale(&status, k));
    }
    CHECK((result->getType(&status, 0) & ~1u) != SQL_VARYING, "%s result left VARCHAR",
          kQalExportNames[i]);
    given->release();
    result->release();
    in->release();
    out->release();
  }
}

void ReleaseRecord(void* record) {
  std::free(record);
}

// The differential series through both modules: every result the same to the bit.
void SameResultsCases(const QalApi& legacy, const QalApi& udr) {
  DifferentialRun a, b;
  RunDifferential(&legacy, ReleaseRecord, &a);
  RunDifferential(&udr, ReleaseRecord, &b);
  CHECK(!a.failed && !b.failed, "the runs ran out of memory");
  CHECK(a.count == b.count, "%u results from qal_stat.dll, %u from qal_stat_udr.dll",
        unsigned(a.count), unsigned(b.count));
  size_t differing = 0;
  for (size_t i = 0; i < a.count && i < b.count; ++i) {
    if (a.results[i].bits == b.results[i].bits) continue;
    if (++differing <= 10) {
      std::printf("FAIL series %u %s(%d): 0x%016llx from qal_stat.dll, 0x%016llx from the UDR\n",
                  unsigned(a.results[i].series), a.results[i].what, int(a.results[i].argument),
                  static_cast<unsigned long long>(a.results[i].bits),
                  static_cast<unsigned long long>(b.results[i].bits));
    }
  }
  std::printf("udr_host_test: %u results compared with qal_stat.dll, %u differ\n",
              unsigned(a.count), unsigned(differing));
  qalCheckFailures += int(differing);
  std::free(a.results);
  std::free(b.results);
}

// Handles that name no live series of this attachment, through every function that takes one:
// the neutral answers, as from the legacy DLL.
void NeutralCases(const QalApi& udr) {
  StatHandle live = udr.StatInit();
  StatHandle freed = udr.StatInit();
  for (int i = 0; i < 4; ++i) {
    const double value = i;
    udr.StatAdd(&live, &value);
  }
  udr.StatFree(&freed);
  const StatHandle handles[] = {0, -1, freed, live ^ 1, live + (1 << 20), INT32_MIN};
  for (StatHandle bad : handles) {
    if (bad == live) continue;
    uint32_t called = 0;
    const int odd = QalNeutralAnswers(&udr, bad, live, ReleaseRecord, &called);
    CHECK(called == QalHandleTakers(), "the sweep called 0x%08lx",
          static_cast<unsigned long>(called));
    CHECK(odd == 0, "handle 0x%08lx: %d answers are not neutral", static_cast<unsigned long>(bad),
          odd);
  }
  CHECK(udr.StatCount(&live) == 4, "the live series is untouched");
  udr.StatFree(&live);
}

// Releasing the last reference unloads the module; its unload flag tells the engine so.
void UnloadCases() {
  for (Made& m : made) {
    if (m.function == nullptr) continue;
    m.function->dispose();
    m.in->release();
    m.out->release();
    m = Made{};
  }
  CHECK(engineUnloaded == FB_FALSE, "the engine's flag was set before unloading");
  FreeLibrary(udrModule);
  CHECK(GetModuleHandleA("qal_stat_udr") == nullptr, "qal_stat_udr is still loaded");
  CHECK(engineUnloaded == FB_TRUE, "the module did not tell the engine that it is gone");
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  HMODULE legacyModule = LoadLibraryA("qal_stat");
  udrModule = LoadLibraryA("qal_stat_udr");
  CHECK(legacyModule != nullptr && udrModule != nullptr, "cannot load the modules: error %lu",
        static_cast<unsigned long>(GetLastError()));
  if (legacyModule == nullptr || udrModule == nullptr) return 1;
  QalApi legacy;
  const int missing = QalApiLoad(&legacy, Resolve, legacyModule);
  CHECK(missing == 0, "%d entry points of qal_stat.dll not found", missing);

  ExportCases();
  if (missing == 0 && RegistrationCases()) {
    const QalApi udr = UdrApi();
    const int exact = RunExactCases(&udr, ReleaseRecord);
    CHECK(exact == 0, "%d exact cases failed through the UDR module", exact);
    SameResultsCases(legacy, udr);
    NeutralCases(udr);
    DeclarationCases();
    UnloadCases();
  }
  std::printf("%s\n",
              qalCheckFailures == 0 ? "udr_host_test: all passed" : "udr_host_test: FAILED");
  return qalCheckFailures == 0 ? 0 : 1;
}
