// One SQL function of the UDR module: its factory (which describes the messages) and the object
// whose execute() the engine calls once per call from SQL.
//
// Function<Operation> wraps an operation that takes each argument by address, as the exported
// entry points do: a present argument is passed as the address of its value, an SQL NULL as a
// null address, which the operation treats as absent (neutral result, nothing changed). The
// result is always written, never NULL. Both objects are stateless and live for the whole life
// of the module: newItem() hands out the one instance, and dispose() leaves it alone, so making
// and releasing a function never allocates and never fails.
#ifndef QAL_UDR_FUNCTION_H
#define QAL_UDR_FUNCTION_H

#include <firebird/Interface.h>

#include <cstddef>
#include <tuple>
#include <utility>

#include "udr/message.h"

namespace qal::udr {

// The result type and argument types of an operation R(const A*...).
template <typename F>
struct Signature;

template <typename R, typename... A>
struct Signature<R (*)(const A*...)> {
  using Result = R;
  using In = Layout<A...>;
  using Out = Layout<R>;
  using Arguments = std::tuple<Argument<A>...>;
};

template <typename R, typename... A>
struct Signature<R (*)(const A*...) noexcept> : Signature<R (*)(const A*...)> {};

template <auto Operation>
class Function final
    : public Firebird::IExternalFunctionImpl<Function<Operation>, Firebird::CheckStatusWrapper> {
  using Sig = Signature<decltype(Operation)>;

 public:
  static Function* Instance() {
    static Function instance;
    return &instance;
  }

  void dispose() override {}

  void getCharSet(Firebird::CheckStatusWrapper*, Firebird::IExternalContext*, char*,
                  unsigned) override {}

  // Nothing is ever reported: whatever happens inside, the caller gets a result. The neutral
  // result (0 or 0.0, day 0 time 0) stands in for one that could not be computed.
  void execute(Firebird::CheckStatusWrapper*, Firebird::IExternalContext*, void* in,
               void* out) override {
    if (out == nullptr) return;
    typename Sig::Result result{};
    try {
      result =
          Call(static_cast<const unsigned char*>(in), std::make_index_sequence<Sig::In::kCount>());
    } catch (...) {
      result = typename Sig::Result{};
    }
    WriteField(static_cast<unsigned char*>(out), Sig::Out::kSlots[0], result);
  }

 private:
  Function() = default;

  template <std::size_t... I>
  static typename Sig::Result Call([[maybe_unused]] const unsigned char* in,
                                   std::index_sequence<I...>) {
    const typename Sig::Arguments arguments{
        ReadField<typename std::tuple_element_t<I, typename Sig::Arguments>::Type>(
            in, Sig::In::kSlots[I])...};
    return Operation(std::get<I>(arguments).Pointer()...);
  }
};

template <auto Operation>
class Factory final
    : public Firebird::IUdrFunctionFactoryImpl<Factory<Operation>, Firebird::CheckStatusWrapper> {
  using Sig = Signature<decltype(Operation)>;

 public:
  static Factory* Instance() {
    static Factory instance;
    return &instance;
  }

  void dispose() override {}

  // Tells the engine the argument and result types; the routine fails to compile in the server
  // when its declaration has another number of arguments.
  void setup(Firebird::CheckStatusWrapper* status, Firebird::IExternalContext*,
             Firebird::IRoutineMetadata*, Firebird::IMetadataBuilder* in,
             Firebird::IMetadataBuilder* out) override {
    if (Sig::In::Describe(status, in)) Sig::Out::Describe(status, out);
  }

  Firebird::IExternalFunction* newItem(Firebird::CheckStatusWrapper*, Firebird::IExternalContext*,
                                       Firebird::IRoutineMetadata*) override {
    return Function<Operation>::Instance();
  }

 private:
  Factory() = default;
};

}  // namespace qal::udr

#endif
