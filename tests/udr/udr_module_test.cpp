// The UDR module as the UDR engine sees it, beside the legacy module as the server sees it: both
// loaded by path, the UDR module's functions obtained from its entry point through a stand-in
// for the engine's registry, their messages laid out by Firebird's own metadata builder (from
// libfbclient). Every function is run on both modules over a grid of arguments, NULLs, bad
// handles included, and must give the same result to the bit and leave the same series behind.
//
//   udr_module_test path/to/qal_stat.so path/to/qal_stat_udr.so
#include <dlfcn.h>
#include <firebird/Interface.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bits.h"
#include "qal_stat.h"
#include "qal_stat_entry_points.h"
#include "udr_stand_in.h"

namespace {

// Both paths stay null until main copies them from the command line. Modules::SetUp reads them
// when the test run starts, so they have to be set before RUN_ALL_TESTS.
const char* gLegacyPath = nullptr;
const char* gUdrPath = nullptr;

using Firebird::CheckStatusWrapper;

// ---- Values crossing the boundary ----

enum class Kind { kInteger, kHandle, kReal, kTimeStamp };

// A tagged value: kind says which member counts, and kInteger and kHandle share integer. When null
// is set the value members carry no meaning, and each Side turns the flag into its own form of
// NULL.
struct Value {
  Kind kind = Kind::kInteger;
  bool null = false;
  int32_t integer = 0;
  double real = 0.0;
  StatTimeStamp stamp{0, 0};
};

using qal::test::Bits;
using qal::test::EngineStatus;
using qal::test::UdrRegistry;

// The SQL signature of each function, from the registry (which sql/qal_stat_udr.sql follows).
struct Signature {
  // Argument kinds in call order. LegacySide::Call has room for three of them, so a longer
  // signature would need a larger pointer array and another case in Invoke.
  std::vector<Kind> in;
  Kind out;
};

const std::map<std::string, Signature>& Signatures() {
  // The kinds under the registry's names.
  constexpr Kind Handle = Kind::kHandle, Integer = Kind::kInteger, Real = Kind::kReal,
                 TimeStamp = Kind::kTimeStamp;
  // Expanded once from the entry-point list, so a function added there joins every test that loops
  // over this map. The constants above let the bare type names in the list resolve to Kind values
  // while the macro expands. Being a std::map, it iterates in name order, which the registration
  // test relies on.
  static const std::map<std::string, Signature> kSignatures = {
#define QAL_UDR_SIGNATURE(name, result, arguments) \
  {#name, {{QAL_STAT_ARGUMENTS arguments}, result}},
      QAL_STAT_ENTRY_POINTS(QAL_UDR_SIGNATURE)
#undef QAL_UDR_SIGNATURE
  };
  return kSignatures;
}

// Gives the base type code with its lowest bit clear. Firebird uses that bit for "nullable", so
// callers add 1 to declare a nullable column and mask with ~1u before comparing. Handles cross the
// boundary as plain 32-bit integers.
unsigned SqlType(Kind kind) {
  switch (kind) {
    case Kind::kReal:
      return SQL_DOUBLE;
    case Kind::kTimeStamp:
      return SQL_TIMESTAMP;
    default:
      return SQL_LONG;
  }
}

Value Null(Kind kind) {
  Value v;
  v.kind = kind;
  v.null = true;
  return v;
}
// The kind parameter lets the same helper build handles. A handle passed with the default kind
// would be marshalled alike, since both kinds use the integer member.
Value Integer(int32_t i, Kind kind = Kind::kInteger) {
  Value v;
  v.kind = kind;
  v.integer = i;
  return v;
}
Value Real(double d) {
  Value v;
  v.kind = Kind::kReal;
  v.real = d;
  return v;
}
Value Stamp(int32_t date, uint32_t time) {
  Value v;
  v.kind = Kind::kTimeStamp;
  v.stamp = {date, time};
  return v;
}

// ---- A module behind one interface ----

class Side {
 public:
  virtual ~Side() = default;
  virtual Value Call(const std::string& name, const std::vector<Value>& args) = 0;

  // Builds the series through the module's own StatInit and StatAdd, so the values stand in the
  // order given. An empty list yields a handle to a series without values.
  StatHandle MakeSeries(const std::vector<double>& values) {
    const StatHandle h = Call("StatInit", {}).integer;
    for (double v : values) Call("StatAdd", {Integer(h, Kind::kHandle), Real(v)});
    return h;
  }
  // Count and the bits of every value, in the order they stand.
  std::vector<uint64_t> Contents(StatHandle h) {
    // The count goes first, so series of different length differ at once: {1.5, 2.5} gives {2,
    // Bits(1.5), Bits(2.5)}. Comparing bits instead of doubles tells -0.0 from 0.0 and lets a NaN
    // equal itself.
    std::vector<uint64_t> contents;
    const int32_t count = Call("StatCount", {Integer(h, Kind::kHandle)}).integer;
    contents.push_back(static_cast<uint64_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      contents.push_back(Bits(Call("StatGetItem", {Integer(h, Kind::kHandle), Integer(i)}).real));
    }
    return contents;
  }
  void Free(StatHandle h) { Call("StatFree", {Integer(h, Kind::kHandle)}); }
};

// The legacy module: entry points resolved by name, every argument by address (NULL: a null
// address, as the server passes it for arguments declared with NULL).
class LegacySide final : public Side {
 public:
  // Borrows the dlopen handle and does not close it.
  explicit LegacySide(void* module) : module_(module) {}

  Value Call(const std::string& name, const std::vector<Value>& args) override {
    // The exported symbols carry a leading underscore that the registry names lack: "StatAdd" is
    // looked up as "_StatAdd".
    void* entry = dlsym(module_, ("_" + name).c_str());
    EXPECT_NE(entry, nullptr) << name;
    const Signature& sig = Signatures().at(name);
    const void* p[3] = {nullptr, nullptr, nullptr};
    // The pointers lead into the caller's args, which outlive the call, so nothing is copied. A
    // NULL argument and an unused slot are both null pointers; args.size() decides how many are
    // passed.
    for (size_t i = 0; i < args.size(); ++i) p[i] = args[i].null ? nullptr : Address(args[i]);
    Value result;
    result.kind = sig.out;
    switch (sig.out) {
      case Kind::kReal:
        // The return type has to match the entry point exactly, because a double and an integer or
        // pointer come back in different registers on common platforms. It is therefore chosen
        // from the signature and not from the arguments.
        result.real = Invoke<double>(entry, args.size(), p);
        break;
      case Kind::kTimeStamp: {
        // A timestamp comes back as a pointer to a heap record that the caller owns. It is copied
        // into the result before free releases it.
        StatTimeStamp* record = Invoke<StatTimeStamp*>(entry, args.size(), p);
        EXPECT_NE(record, nullptr) << name;
        if (record != nullptr) result.stamp = *record;
        std::free(record);
        break;
      }
      default:
        result.integer = Invoke<int32_t>(entry, args.size(), p);
    }
    return result;
  }

 private:
  // Returns an address inside v, so v must live at least as long as the pointer is used. Callers
  // handle NULL beforehand; the flag is not looked at here.
  static const void* Address(const Value& v) {
    switch (v.kind) {
      case Kind::kReal:
        return &v.real;
      case Kind::kTimeStamp:
        return &v.stamp;
      default:
        return &v.integer;
    }
  }
  // Casts the untyped symbol to a function taking exactly count pointers. Counts above two all
  // fall into the three-argument case.
  template <typename R>
  static R Invoke(void* entry, size_t count, const void* const* p) {
    using P = const void*;
    switch (count) {
      case 0:
        return reinterpret_cast<R (*)()>(entry)();
      case 1:
        return reinterpret_cast<R (*)(P)>(entry)(p[0]);
      case 2:
        return reinterpret_cast<R (*)(P, P)>(entry)(p[0], p[1]);
      default:
        return reinterpret_cast<R (*)(P, P, P)>(entry)(p[0], p[1], p[2]);
    }
  }
  void* module_;
};

// A builder pre-filled as a declaration with `kinds` would fill it.
Firebird::IMetadataBuilder* Declared(Firebird::IMaster* master, CheckStatusWrapper* status,
                                     const std::vector<Kind>& kinds) {
  // The caller owns the returned builder and must release it. Errors are left in status for the
  // caller to check.
  Firebird::IMetadataBuilder* builder = master->getMetadataBuilder(status, kinds.size());
  for (unsigned i = 0; i < kinds.size(); ++i) {
    builder->setType(status, i, SqlType(kinds[i]) + 1);  // nullable
    // Integers and handles take 4 bytes, doubles and timestamps 8. These lengths must agree with
    // the sizes that UdrSide::Call copies into and out of the messages.
    builder->setLength(status, i, kinds[i] == Kind::kInteger || kinds[i] == Kind::kHandle ? 4 : 8);
  }
  return builder;
}

// The UDR module: each function made once by its factory, with the message formats that
// Firebird's metadata builder computes after the factory's setup.
class UdrSide final : public Side {
 public:
  // Keeps a reference to the registry, which therefore has to outlive this object.
  UdrSide(Firebird::IMaster* master, const UdrRegistry& registry)
      : master_(master), registry_(registry) {}

  // The metadata objects are reference counted and get release, while the function object has a
  // single owner and gets dispose. That runs code inside the module, so the module must still be
  // loaded.
  ~UdrSide() override {
    for (auto& [name, f] : made_) {
      f.in->release();
      f.out->release();
      f.function->dispose();
    }
  }

  Value Call(const std::string& name, const std::vector<Value>& args) override {
    Made& f = Make(name);
    // The garbage fill makes a function that reads the value of a NULL argument, or a byte outside
    // its fields, see something other than convenient zeros. The 8 extra bytes keep the buffer
    // non-empty for a function without arguments.
    std::vector<unsigned char> in(f.in->getMessageLength(&status_.wrapper) + 8, 0xA5);
    for (unsigned i = 0; i < args.size(); ++i) {
      // In a Firebird message -1 marks NULL and 0 marks a value present. The flag is written for
      // both cases, as the fill would otherwise read as nonzero. Values go in by memcpy because
      // the buffer is raw bytes at offsets chosen by the metadata.
      const ISC_SHORT null = args[i].null ? -1 : 0;
      std::memcpy(&in[f.in->getNullOffset(&status_.wrapper, i)], &null, sizeof null);
      unsigned char* at = &in[f.in->getOffset(&status_.wrapper, i)];
      if (args[i].null) continue;  // the value bytes stay garbage, as they may in the engine
      switch (args[i].kind) {
        case Kind::kReal:
          std::memcpy(at, &args[i].real, sizeof(double));
          break;
        case Kind::kTimeStamp:
          std::memcpy(at, &args[i].stamp, sizeof(StatTimeStamp));
          break;
        default:
          std::memcpy(at, &args[i].integer, sizeof(int32_t));
      }
    }
    // Pre-filled too, so a result the function forgets to write is noticed: an untouched null flag
    // reads as 0xA5A5, or -23131 as a signed short, and fails the check for 0 below.
    std::vector<unsigned char> out(f.out->getMessageLength(&status_.wrapper), 0xA5);
    // A fresh status for each execution keeps its errors apart from those of the layout calls,
    // which share status_.
    EngineStatus status(master_);
    f.function->execute(&status.wrapper, nullptr, in.data(), out.data());
    EXPECT_FALSE(status.Failed()) << name;

    ISC_SHORT null;
    std::memcpy(&null, &out[f.out->getNullOffset(&status_.wrapper, 0)], sizeof null);
    EXPECT_EQ(null, 0) << name << ": results are never NULL";
    const unsigned char* at = &out[f.out->getOffset(&status_.wrapper, 0)];
    Value result;
    result.kind = Signatures().at(name).out;
    switch (result.kind) {
      case Kind::kReal:
        std::memcpy(&result.real, at, sizeof(double));
        break;
      case Kind::kTimeStamp:
        std::memcpy(&result.stamp, at, sizeof(StatTimeStamp));
        break;
      default:
        std::memcpy(&result.integer, at, sizeof(int32_t));
    }
    return result;
  }

 private:
  struct Made {
    // One cached entry owns the function object and one reference to each metadata object;
    // ~UdrSide gives all three back.
    Firebird::IExternalFunction* function;
    Firebird::IMessageMetadata* in;
    Firebird::IMessageMetadata* out;
  };

  // Creates the function on first use and returns the cached entry afterwards. The reference stays
  // valid when later names are added, because std::map does not move its elements. A name the
  // module did not register makes at() throw.
  Made& Make(const std::string& name) {
    auto found = made_.find(name);
    if (found != made_.end()) return found->second;
    Firebird::IUdrFunctionFactory* factory = registry_.functions.at(name);
    const Signature& sig = Signatures().at(name);
    CheckStatusWrapper* status = &status_.wrapper;
    Firebird::IMetadataBuilder* in = Declared(master_, status, sig.in);
    Firebird::IMetadataBuilder* out = Declared(master_, status, {sig.out});
    // Setup must run before getMetadata: it rewrites the column types in the builders, and the
    // offsets are computed from what it leaves there. Taken earlier, the layout would follow the
    // declaration instead of the module's types.
    factory->setup(status, nullptr, nullptr, in, out);
    EXPECT_FALSE(status_.Failed()) << name;
    Made made{factory->newItem(status, nullptr, nullptr), in->getMetadata(status),
              out->getMetadata(status)};
    // The builders are no longer needed once the metadata exists; the metadata objects hold
    // references of their own.
    in->release();
    out->release();
    return made_.emplace(name, made).first->second;
  }

  Firebird::IMaster* master_;
  const UdrRegistry& registry_;
  // Initialised from master_, so it has to stay declared after it.
  EngineStatus status_{master_};
  std::map<std::string, Made> made_;
};

// ---- The two modules, loaded once ----

class Modules : public ::testing::Environment {
 public:
  // Runs once before the first test. RTLD_NOW makes an unresolved symbol fail here and not in the
  // middle of a test, and RTLD_LOCAL keeps the symbols of one module from being used to resolve
  // those of the other.
  void SetUp() override {
    legacyModule = dlopen(gLegacyPath, RTLD_NOW | RTLD_LOCAL);
    udrModule = dlopen(gUdrPath, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(legacyModule, nullptr) << dlerror();
    ASSERT_NE(udrModule, nullptr) << dlerror();
    master = Firebird::fb_get_master_interface();
    // The registry has to exist before the entry point runs, since the module registers its
    // factories into it during that call.
    registry = std::make_unique<UdrRegistry>(master);
    auto entry =
        reinterpret_cast<qal::test::UdrEntryPoint>(dlsym(udrModule, qal::test::kUdrEntryPointName));
    ASSERT_NE(entry, nullptr);
    EngineStatus status(master);
    // The two sides exchange flags: the module receives the address of engineUnloaded and returns
    // the address of its own. The first is a member and not a local so that the address stays
    // valid after SetUp returns.
    unloadFlag = entry(status.raw, &engineUnloaded, registry.get());
    ASSERT_FALSE(status.raw->getState() & Firebird::IStatus::STATE_ERRORS);
    legacy = std::make_unique<LegacySide>(legacyModule);
    udr = std::make_unique<UdrSide>(master, *registry);
  }
  void TearDown() override {
    // Destroys the UDR side while its module is loaded and the registry alive, because its
    // destructor disposes of objects that live in the module. The libraries themselves stay open
    // until the process ends.
    udr.reset();
    legacy.reset();
  }

  void* legacyModule = nullptr;
  void* udrModule = nullptr;
  Firebird::IMaster* master = nullptr;
  std::unique_ptr<UdrRegistry> registry;
  FB_BOOLEAN engineUnloaded = FB_FALSE;
  FB_BOOLEAN* unloadFlag = nullptr;
  std::unique_ptr<LegacySide> legacy;
  std::unique_ptr<UdrSide> udr;
};

// Set in main and not owned here: GoogleTest takes ownership of a registered environment and
// deletes it.
Modules* gModules = nullptr;

// ---- Registration ----

TEST(UdrRegistration, RegistersTheTwentyNineFunctionsAndTheUsageReport) {
  std::vector<std::string> registered, expected;
  for (const auto& [name, factory] : gModules->registry->functions) {
    registered.push_back(name);
    EXPECT_NE(factory, nullptr) << name;
  }
  // The expected names come from the entry-point list in name order. Comparing whole vectors
  // catches a missing name, an additional one and a wrong order alike.
  for (const auto& [name, sig] : Signatures()) expected.push_back(name);
  EXPECT_EQ(registered, expected);
  EXPECT_EQ(gModules->registry->others, 0);
  ASSERT_EQ(gModules->registry->procedures.size(), 1u);
  EXPECT_NE(gModules->registry->procedures["StatUsage"], nullptr);
  ASSERT_NE(gModules->unloadFlag, nullptr);
  // Right after loading, neither the module nor the engine may have announced that it is going
  // away.
  EXPECT_EQ(*gModules->unloadFlag, FB_FALSE);
  EXPECT_EQ(gModules->engineUnloaded, FB_FALSE);
}

// ---- Message formats ----

// The factory's setup makes the engine convert whatever the declaration says into the module's
// own types: a handle declared as NUMERIC(18,2) still arrives as a plain INTEGER.
TEST(UdrMessages, SetupImposesTheModulesTypesWhateverTheDeclaration) {
  Firebird::IMaster* master = gModules->master;
  for (const auto& [name, sig] : Signatures()) {
    EngineStatus status(master);
    Firebird::IMetadataBuilder* in = master->getMetadataBuilder(&status.wrapper, sig.in.size());
    for (unsigned i = 0; i < sig.in.size(); ++i) {
      // Every argument, doubles and timestamps included, is declared as a scaled 64-bit integer,
      // so that a type setup forgot to replace shows up.
      in->setType(&status.wrapper, i, SQL_INT64 + 1);
      in->setLength(&status.wrapper, i, 8);
      in->setScale(&status.wrapper, i, -2);
    }
    Firebird::IMetadataBuilder* out = master->getMetadataBuilder(&status.wrapper, 1);
    // The result is declared as a string of 40 bytes, a type that SqlType does not return for any
    // kind.
    out->setType(&status.wrapper, 0, SQL_VARYING + 1);
    out->setLength(&status.wrapper, 0, 40);
    gModules->registry->functions.at(name)->setup(&status.wrapper, nullptr, nullptr, in, out);
    ASSERT_FALSE(status.Failed()) << name;
    Firebird::IMessageMetadata* inMeta = in->getMetadata(&status.wrapper);
    Firebird::IMessageMetadata* outMeta = out->getMetadata(&status.wrapper);
    for (unsigned i = 0; i < sig.in.size(); ++i) {
      // The mask drops the nullable bit, so the test fixes the type but not the nullability.
      EXPECT_EQ(inMeta->getType(&status.wrapper, i) & ~1u, SqlType(sig.in[i])) << name << i;
      // The scale matters as much as the type: with -2 left in place, the handle 5 would arrive as
      // 500.
      EXPECT_EQ(inMeta->getScale(&status.wrapper, i), 0) << name << i;
    }
    EXPECT_EQ(outMeta->getType(&status.wrapper, 0) & ~1u, SqlType(sig.out)) << name;
    EXPECT_EQ(outMeta->getScale(&status.wrapper, 0), 0) << name;
    inMeta->release();
    outMeta->release();
    in->release();
    out->release();
  }
}

// A declaration with one argument too many or too few is refused when the engine sets the
// function up, so that no message of another shape is ever read.
TEST(UdrMessages, SetupRefusesAnotherNumberOfArguments) {
  Firebird::IMaster* master = gModules->master;
  for (const auto& [name, sig] : Signatures()) {
    for (int delta : {-1, +1}) {
      // A function without arguments cannot have one fewer, so it is tried with one too many
      // alone. One with two arguments is tried with one and with three.
      if (sig.in.empty() && delta < 0) continue;
      std::vector<Kind> kinds = sig.in;
      if (delta > 0) {
        kinds.push_back(Kind::kInteger);
      } else {
        kinds.pop_back();
      }
      EngineStatus status(master);
      Firebird::IMetadataBuilder* in = Declared(master, &status.wrapper, kinds);
      Firebird::IMetadataBuilder* out = Declared(master, &status.wrapper, {sig.out});
      // The declaration itself must be accepted first, so that the failure expected below can come
      // from setup alone.
      ASSERT_FALSE(status.Failed());
      gModules->registry->functions.at(name)->setup(&status.wrapper, nullptr, nullptr, in, out);
      EXPECT_TRUE(status.Failed()) << name << " with " << kinds.size() << " arguments";
      in->release();
      out->release();
    }
  }
}

// ---- Same results as the legacy module ----

// Symbolic arguments, resolved on each module to its own series.
enum HandleToken { kSeriesA, kSeriesB, kEmpty, kStale, kZero, kNullHandle, kForeign };
// Grid stores positions in this array and Choice looks them up, so the order also fixes the
// numbers in failure labels: "StatAdd(3,5)" is the stale handle with a NULL value.
const HandleToken kHandleTokens[] = {kSeriesA, kSeriesB,    kEmpty,  kStale,
                                     kZero,    kNullHandle, kForeign};

// Both series hold ten values, A unsorted with a repeat and fractions, B in rising order. The
// index choices 9 and 10 in Choice therefore hit the last item and the place just past it.
const std::vector<double> kValuesA = {3, 1, 4, 1, 5, 9, 2, 6, 5.5, 0.25};
const std::vector<double> kValuesB = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

struct Fixture {
  StatHandle a, b, empty, stale;
};

// The braces evaluate from left to right, so both modules create their series in the same order.
// The stale one is made and freed last; freed earlier, its handle could be given to another
// fixture series if the module reuses handles.
Fixture Prepare(Side& side) {
  Fixture f{side.MakeSeries(kValuesA), side.MakeSeries(kValuesB), side.MakeSeries({}), 0};
  f.stale = side.MakeSeries({7});
  side.Free(f.stale);
  return f;
}

// Zero and NULL are separate cases: zero arrives as a present value, NULL as a null address or a
// flag. The default is a fixed number that neither module handed out for the fixture.
Value Resolve(HandleToken token, const Fixture& f) {
  switch (token) {
    case kSeriesA:
      return Integer(f.a, Kind::kHandle);
    case kSeriesB:
      return Integer(f.b, Kind::kHandle);
    case kEmpty:
      return Integer(f.empty, Kind::kHandle);
    case kStale:
      return Integer(f.stale, Kind::kHandle);
    case kZero:
      return Integer(0, Kind::kHandle);
    case kNullHandle:
      return Null(Kind::kHandle);
    default:
      return Integer(0x2345678, Kind::kHandle);
  }
}

// Every argument list for a signature: handles as tokens, the rest as values.
std::vector<std::vector<int>> Grid(const Signature& sig) {
  // Builds the product of all choices, one argument at a time. It starts from one empty list, not
  // from none, so a function without arguments still gets one call. A handle and a real give 7 * 6
  // = 42 lists, with the last argument changing fastest.
  std::vector<std::vector<int>> grid = {{}};
  for (Kind kind : sig.in) {
    int choices = 0;
    switch (kind) {
      case Kind::kHandle:
        choices = std::size(kHandleTokens);
        break;
      case Kind::kInteger:
        // The counts here must match the array lengths in Choice, whose last position stands for
        // NULL.
        choices = 10;
        break;
      case Kind::kReal:
        choices = 6;
        break;
      case Kind::kTimeStamp:
        choices = 4;
        break;
    }
    std::vector<std::vector<int>> next;
    for (const auto& prefix : grid) {
      for (int c = 0; c < choices; ++c) {
        next.push_back(prefix);
        next.back().push_back(c);
      }
    }
    grid = next;
  }
  return grid;
}

Value Choice(Kind kind, int c, const Fixture& f) {
  // The final element of each array is a placeholder that is not read, since that index returns
  // Null below. It keeps the array as long as the number of choices in Grid.
  static const int32_t kIntegers[] = {0, 1, 2, 3, 9, 10, -1, -3, 40, 0};
  static const double kReals[] = {2.5, -0.0, 1e300, -7.75, 0.1, 0};
  static const StatTimeStamp kStamps[] = {{58849, 36000000}, {-678575, 0}, {0, 863999999}, {}};
  switch (kind) {
    case Kind::kHandle:
      return Resolve(kHandleTokens[c], f);
    case Kind::kInteger:
      return c == 9 ? Null(kind) : Integer(kIntegers[c]);
    case Kind::kReal:
      return c == 5 ? Null(kind) : Real(kReals[c]);
    default:
      return c == 3 ? Null(kind) : Stamp(kStamps[c].date, kStamps[c].time);
  }
}

TEST(UdrResults, EveryFunctionAnswersAsTheLegacyModuleToTheBit) {
  Side& legacy = *gModules->legacy;
  Side& udr = *gModules->udr;
  for (const auto& [name, sig] : Signatures()) {
    for (const std::vector<int>& choices : Grid(sig)) {
      // New series for each call, because a function may change or free what it is given and would
      // otherwise affect the calls after it.
      const Fixture fl = Prepare(legacy);
      const Fixture fu = Prepare(udr);
      std::vector<Value> argsL, argsU;
      std::string label = name + "(";
      for (size_t i = 0; i < choices.size(); ++i) {
        // The same choice is resolved against each module's own fixture, as a handle has meaning
        // only in the module that issued it.
        argsL.push_back(Choice(sig.in[i], choices[i], fl));
        argsU.push_back(Choice(sig.in[i], choices[i], fu));
        if (i != 0) label += ',';
        label += std::to_string(choices[i]);
      }
      label += ")";

      const Value rl = legacy.Call(name, argsL);
      const Value ru = udr.Call(name, argsU);
      switch (sig.out) {
        case Kind::kReal:
          EXPECT_EQ(Bits(rl.real), Bits(ru.real)) << label << ": " << rl.real << " vs " << ru.real;
          break;
        case Kind::kTimeStamp:
          EXPECT_EQ(rl.stamp.date, ru.stamp.date) << label;
          EXPECT_EQ(rl.stamp.time, ru.stamp.time) << label;
          break;
        case Kind::kInteger:
          EXPECT_EQ(rl.integer, ru.integer) << label;
          break;
        case Kind::kHandle: {
          // Handles differ between the modules; what they name must not.
          ASSERT_EQ(rl.integer == 0, ru.integer == 0) << label;
          // Notes whether the function returned its first argument instead of a new handle. Both
          // modules must agree on this, since equal contents alone would not tell a copy from the
          // original.
          const bool echoedL = !argsL.empty() && !argsL[0].null && rl.integer == argsL[0].integer;
          const bool echoedU = !argsU.empty() && !argsU[0].null && ru.integer == argsU[0].integer;
          EXPECT_EQ(echoedL, echoedU) << label;
          EXPECT_EQ(legacy.Contents(rl.integer), udr.Contents(ru.integer)) << label;
          // Frees the result if it is a series the call created. An echoed handle or a fixture
          // series is left out, since the fixture handles are freed at the end of the loop. The
          // legacy result decides for both modules.
          if (!echoedL && rl.integer != fl.a && rl.integer != fl.b && rl.integer != fl.empty) {
            legacy.Free(rl.integer);
            udr.Free(ru.integer);
          }
          break;
        }
      }
      // The series the call could touch are left alike.
      EXPECT_EQ(legacy.Contents(fl.a), udr.Contents(fu.a)) << label;
      EXPECT_EQ(legacy.Contents(fl.b), udr.Contents(fu.b)) << label;
      EXPECT_EQ(legacy.Contents(fl.empty), udr.Contents(fu.empty)) << label;
      // The stale series was already freed in Prepare. After StatFree on a fixture series this
      // frees that handle a second time, the same stale-handle case that the grid itself tries.
      for (StatHandle h : {fl.a, fl.b, fl.empty}) legacy.Free(h);
      for (StatHandle h : {fu.a, fu.b, fu.empty}) udr.Free(h);
    }
  }
}

// NULL arguments in particular: StatAdd with a NULL value or handle stores nothing, and every
// result is the neutral one rather than NULL (checked in every call above).
TEST(UdrResults, NullArgumentsStoreNothingAndAnswerNeutralResults) {
  Side& udr = *gModules->udr;
  const StatHandle h = udr.MakeSeries({1.5, 2.5});
  // The handle is valid and only the value is NULL. The answer 0 and the unchanged contents
  // checked below together show that no zero was stored in its place.
  EXPECT_EQ(udr.Call("StatAdd", {Integer(h, Kind::kHandle), Null(Kind::kReal)}).integer, 0);
  EXPECT_EQ(
      udr.Call("StatAddTimeStamp", {Integer(h, Kind::kHandle), Null(Kind::kTimeStamp)}).integer, 0);
  EXPECT_EQ(udr.Call("StatAdd", {Null(Kind::kHandle), Real(4.0)}).integer, 0);
  EXPECT_EQ(udr.Contents(h), (std::vector<uint64_t>{2, Bits(1.5), Bits(2.5)}));
  const Value mean = udr.Call("StatMeanTimeStamp", {Null(Kind::kHandle)});
  EXPECT_EQ(mean.stamp.date, 0);
  EXPECT_EQ(mean.stamp.time, 0u);
  // The moment of order 0 is 1 even with a NULL handle. The next check passes a valid handle with
  // a NULL order and expects 0.0, so a NULL order is not treated as order 0.
  EXPECT_EQ(Bits(udr.Call("StatCentralMoment", {Null(Kind::kHandle), Integer(0)}).real), Bits(1.0));
  EXPECT_EQ(
      Bits(udr.Call("StatCentralMoment", {Integer(h, Kind::kHandle), Null(Kind::kInteger)}).real),
      Bits(0.0));
  udr.Free(h);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed its own flags from argv, so what remains is the program
  // name and the two paths.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s qal_stat.so qal_stat_udr.so\n", argv[0]);
    return 2;
  }
  gLegacyPath = argv[1];
  gUdrPath = argv[2];
  // Allocated with new because GoogleTest deletes the environment itself. Its SetUp does not run
  // here but inside RUN_ALL_TESTS, after the paths are set.
  gModules = new Modules;
  ::testing::AddGlobalTestEnvironment(gModules);
  return RUN_ALL_TESTS();
}
