// What a UDR module meets of the engine, for the programs that drive the module without one: a
// registry that collects what the module's entry point registers, the entry point's type, a
// stand-in attachment context, and the messages of the functions the tests and benchmarks call,
// laid out as the engine lays them out (each value at its own alignment, followed by its 16-bit
// null indicator). Header-only, so that the Windows build under Wine uses it too.
#ifndef QAL_TESTS_SUPPORT_UDR_STAND_IN_H
#define QAL_TESTS_SUPPORT_UDR_STAND_IN_H

#include <firebird/Interface.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qal::test {

// The module's one export, called once by the engine with its registry.
using UdrEntryPoint = FB_BOOLEAN* (*)(Firebird::IStatus*, FB_BOOLEAN*, Firebird::IUdrPlugin*);
inline constexpr char kUdrEntryPointName[] = "firebird_udr_plugin";

// Stands in for the engine's registry: the functions by name and in the order registered, the
// procedures by name, and a count of the triggers (the module has none).
class UdrRegistry final
    : public Firebird::IUdrPluginImpl<UdrRegistry, Firebird::CheckStatusWrapper> {
 public:
  // `master` is what the module gets from getMaster(); a host without Firebird's client library
  // passes none.
  explicit UdrRegistry(Firebird::IMaster* master = nullptr) : master_(master) {}
  Firebird::IMaster* getMaster() override { return master_; }
  void registerFunction(Firebird::CheckStatusWrapper*, const char* name,
                        Firebird::IUdrFunctionFactory* factory) override {
    functions[name] = factory;
    inOrder.push_back({name, factory});
  }
  void registerProcedure(Firebird::CheckStatusWrapper*, const char* name,
                         Firebird::IUdrProcedureFactory* factory) override {
    procedures[name] = factory;
  }
  void registerTrigger(Firebird::CheckStatusWrapper*, const char*,
                       Firebird::IUdrTriggerFactory*) override {
    ++others;
  }

  struct Registered {
    std::string name;
    Firebird::IUdrFunctionFactory* factory;
  };
  std::map<std::string, Firebird::IUdrFunctionFactory*> functions;
  std::vector<Registered> inOrder;
  std::map<std::string, Firebird::IUdrProcedureFactory*> procedures;
  int others = 0;  // triggers

 private:
  Firebird::IMaster* master_;
};

// A status of the engine's kind, from Firebird's client library, with its wrapper.
struct EngineStatus {
  explicit EngineStatus(Firebird::IMaster* master) : raw(master->getStatus()), wrapper(raw) {}
  ~EngineStatus() { raw->dispose(); }
  EngineStatus(const EngineStatus&) = delete;
  EngineStatus& operator=(const EngineStatus&) = delete;
  bool Failed() const { return (wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
  Firebird::IStatus* raw;
  Firebird::CheckStatusWrapper wrapper;
};

// Stands in for one attachment's context. The module tells attachments apart by its address
// and asks it only for the user name (once, at the attachment's first routine instance).
class ContextStandIn final
    : public Firebird::IExternalContextImpl<ContextStandIn, Firebird::CheckStatusWrapper> {
 public:
  explicit ContextStandIn(std::string user = "SYSDBA") : user_(std::move(user)) {}
  Firebird::IExternalContext* get() { return this; }

  Firebird::IMaster* getMaster() override { return nullptr; }
  Firebird::IExternalEngine* getEngine(Firebird::CheckStatusWrapper*) override { return nullptr; }
  Firebird::IAttachment* getAttachment(Firebird::CheckStatusWrapper*) override { return nullptr; }
  Firebird::ITransaction* getTransaction(Firebird::CheckStatusWrapper*) override { return nullptr; }
  const char* getUserName() override { return user_.c_str(); }
  const char* getDatabaseName() override { return ""; }
  const char* getClientCharSet() override { return "NONE"; }
  int obtainInfoCode() override { return 0; }
  void* getInfo(int) override { return nullptr; }
  void* setInfo(int, void*) override { return nullptr; }

 private:
  std::string user_;
};

// ---- Messages ----

struct IntegerMessage {
  int32_t value;
  int16_t null;
};
struct RealMessage {
  double value;
  int16_t null;
};
struct HandleRealMessage {
  int32_t handle;
  int16_t handleNull;
  double value;
  int16_t valueNull;
};
struct TwoIntegerMessage {
  int32_t first;
  int16_t firstNull;
  int32_t second;
  int16_t secondNull;
};
struct ThreeIntegerMessage {
  int32_t first;
  int16_t firstNull;
  int32_t second;
  int16_t secondNull;
  int32_t third;
  int16_t thirdNull;
};
static_assert(offsetof(HandleRealMessage, value) == 8 && offsetof(TwoIntegerMessage, second) == 8 &&
              offsetof(ThreeIntegerMessage, third) == 16);

}  // namespace qal::test

#endif
