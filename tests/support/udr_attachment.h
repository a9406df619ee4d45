// One attachment of a UDR module as the engine drives it, for the GoogleTest suites that run the
// module without an engine: routine instances made from the registry's factories for a stand-in
// context, calls through them with the messages of udr_stand_in.h, and the instances disposed
// of in whatever order the test chooses (all that are left, when the attachment goes).
#ifndef QAL_TESTS_SUPPORT_UDR_ATTACHMENT_H
#define QAL_TESTS_SUPPORT_UDR_ATTACHMENT_H

#include <firebird/Interface.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "udr_stand_in.h"

namespace qal::test {

class UdrAttachment {
 public:
  UdrAttachment(Firebird::IMaster* master, const UdrRegistry& registry, ContextStandIn& context)
      : master_(master), registry_(registry), context_(context) {}
  ~UdrAttachment() { DisposeAll(); }
  UdrAttachment(const UdrAttachment&) = delete;
  UdrAttachment& operator=(const UdrAttachment&) = delete;

  // A new instance of `name`, as the engine makes one at the routine's first call in the
  // attachment (or again, after a recompilation).
  Firebird::IExternalFunction* Make(const std::string& name) {
    const auto factory = registry_.functions.find(name);
    EXPECT_NE(factory, registry_.functions.end()) << name;
    if (factory == registry_.functions.end()) return nullptr;
    EngineStatus status(master_);
    Firebird::IExternalFunction* made =
        factory->second->newItem(&status.wrapper, context_.get(), nullptr);
    EXPECT_NE(made, nullptr) << name;
    if (made != nullptr) made_.push_back({name, made});
    return made;
  }
  // The first instance of `name` that the attachment still holds, made if there is none.
  Firebird::IExternalFunction* Instance(const std::string& name) {
    for (const Made& m : made_) {
      if (m.name == name) return m.function;
    }
    return Make(name);
  }
  // Disposes of the instances of `name`.
  void Dispose(const std::string& name) {
    const size_t before = made_.size();
    std::erase_if(made_, [&](const Made& m) {
      if (m.name == name) m.function->dispose();
      return m.name == name;
    });
    EXPECT_NE(made_.size(), before) << "no instance of " << name;
  }
  // Disposes of this one instance.
  void Dispose(Firebird::IExternalFunction* function) {
    const size_t before = made_.size();
    std::erase_if(made_, [&](const Made& m) { return m.function == function; });
    EXPECT_NE(made_.size(), before) << "not an instance of this attachment";
    if (made_.size() != before) function->dispose();
  }
  void DisposeAll() {
    for (const Made& m : made_) m.function->dispose();
    made_.clear();
  }

  // The result message of one call, which is never NULL; bytes the function does not write are
  // left 0xA5.
  template <typename Out, typename In = IntegerMessage>
  Out Call(Firebird::IExternalFunction* function, const In* in = nullptr) {
    Out out;
    std::memset(&out, 0xA5, sizeof out);
    if (function == nullptr) return out;
    EngineStatus status(master_);
    function->execute(&status.wrapper, context_.get(), const_cast<In*>(in), &out);
    EXPECT_FALSE(status.Failed()) << "a call reported an error";
    EXPECT_EQ(out.null, 0) << "a result is NULL";
    return out;
  }
  template <typename Out, typename In = IntegerMessage>
  Out Call(const std::string& name, const In* in = nullptr) {
    SCOPED_TRACE(name);
    return Call<Out>(Instance(name), in);
  }

 private:
  struct Made {
    std::string name;
    Firebird::IExternalFunction* function;
  };

  Firebird::IMaster* master_;
  const UdrRegistry& registry_;
  ContextStandIn& context_;
  std::vector<Made> made_;
};

}  // namespace qal::test

#endif
