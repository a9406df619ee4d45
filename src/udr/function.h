// One SQL function of the UDR module: its factory (which describes the messages) and the object
// whose execute() the engine calls once per call from SQL.
//
// Function<Operation> wraps an operation of boundary/calls.h, which takes the caller's owner and
// each argument by address: a present argument is passed as the address of its value, an SQL
// NULL as a null address, which the operation treats as absent (neutral result, nothing
// changed). The result is always written, never NULL.
//
// The engine makes one instance per attachment (newItem) and disposes of it when the attachment
// ends. Each instance belongs to its attachment's record (udr/attachment.h) and passes the
// record's owner to every call, so a call knows its attachment by one load from its instance.
// The factory is stateless and lives for the whole life of the module.
#ifndef QAL_UDR_FUNCTION_H
#define QAL_UDR_FUNCTION_H

#include <firebird/Interface.h>

#include <cstddef>
#include <new>
#include <tuple>
#include <utility>

#include "base/heap.h"
#include "boundary/handle_table.h"
#include "udr/attachment.h"
#include "udr/message.h"

namespace qal::udr {

// The result type and argument types of an operation R(const A*...).
template <typename F>
struct Signature;

template <typename R, typename... A>
struct Signature<R (*)(SeriesOwner*, const A*...)> {
  using Result = R;
  using In = Layout<A...>;
  using Out = Layout<R>;
  using Arguments = std::tuple<Argument<A>...>;
};

template <typename R, typename... A>
struct Signature<R (*)(SeriesOwner*, const A*...) noexcept>
    : Signature<R (*)(SeriesOwner*, const A*...)> {};

template <auto Operation>
class Function final
    : public Firebird::IExternalFunctionImpl<Function<Operation>, Firebird::CheckStatusWrapper> {
  using Sig = Signature<decltype(Operation)>;

 public:
  // The instance for the attachment that `context` stands for, in a block from the library's heap.
  // When no record or instance can be allocated, a shared instance that answers every call with
  // the neutral result.
  static Function* Make(Firebird::IExternalContext* context) noexcept {
    Attachment* attachment = Attachment::Join(context);
    if (attachment == nullptr) return Neutral();
    void* block = Allocate(sizeof(Function));
    if (block == nullptr) {
      attachment->Leave();
      return Neutral();
    }
    return new (block) Function(attachment);
  }

  // The engine is done with this instance; the attachment's last one takes its series along.
  void dispose() override {
    if (attachment_ == nullptr) return;  // the shared neutral instance
    attachment_->Leave();
    this->~Function();
    Release(this);
  }

  void getCharSet(Firebird::CheckStatusWrapper*, Firebird::IExternalContext*, char*,
                  unsigned) override {}

  // Nothing is ever reported: whatever happens inside, the caller gets a result. The neutral
  // result (0 or 0.0, day 0 time 0) stands in for one that could not be computed.
  void execute(Firebird::CheckStatusWrapper*, Firebird::IExternalContext*, void* in,
               void* out) override {
    if (out == nullptr) return;
    typename Sig::Result result{};
    try {
      if (attachment_ != nullptr) {
        result = Call(attachment_->owner(), static_cast<const unsigned char*>(in),
                      std::make_index_sequence<Sig::In::kCount>());
      }
    } catch (...) {
      result = typename Sig::Result{};
    }
    WriteField(static_cast<unsigned char*>(out), Sig::Out::kSlots[0], result);
  }

 private:
  explicit Function(Attachment* attachment) noexcept : attachment_(attachment) {}

  static Function* Neutral() noexcept {
    static Function instance(nullptr);
    return &instance;
  }

  template <std::size_t... I>
  static typename Sig::Result Call(SeriesOwner* owner, [[maybe_unused]] const unsigned char* in,
                                   std::index_sequence<I...>) {
    const typename Sig::Arguments arguments{
        ReadField<typename std::tuple_element_t<I, typename Sig::Arguments>::Type>(
            in, Sig::In::kSlots[I])...};
    return Operation(owner, std::get<I>(arguments).Pointer()...);
  }

  Attachment* const attachment_;  // nullptr: the shared neutral instance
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

  Firebird::IExternalFunction* newItem(Firebird::CheckStatusWrapper*,
                                       Firebird::IExternalContext* context,
                                       Firebird::IRoutineMetadata*) override {
    return Function<Operation>::Make(context);
  }

 private:
  Factory() = default;
};

}  // namespace qal::udr

#endif
