// The live records sit in a small hash table keyed by context address, under one lock that only
// making and disposing of routine instances take (once per routine per attachment); a call never
// touches it, since its instance already holds its record. The lock guards a few pointer moves:
// a record is allocated before it is taken and freed after it is let go.
#include "udr/attachment.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "base/heap.h"
#include "base/static_lock.h"

namespace qal::udr {
namespace {

constexpr size_t kBuckets = 256;

constinit StaticLock registryLock;
constinit Attachment* buckets[kBuckets] = {};
constinit uint32_t liveRecords = 0;

Attachment*& BucketOf(const void* context) noexcept {
  // Contexts are heap objects: the low bits carry no information.
  const uintptr_t key = reinterpret_cast<uintptr_t>(context);
  return buckets[((key >> 4) ^ (key >> 12)) % kBuckets];
}

}  // namespace

Attachment* Attachment::Join(Firebird::IExternalContext* context) noexcept {
  Attachment* fresh = nullptr;
  Attachment* record = nullptr;
  for (;;) {
    {
      std::lock_guard<StaticLock> guard(registryLock);
      Attachment*& bucket = BucketOf(context);
      record = bucket;
      while (record != nullptr && record->context_ != context) record = record->next_;
      if (record == nullptr && fresh != nullptr) {
        record = fresh;
        fresh = nullptr;
        record->next_ = bucket;
        bucket = record;
        ++liveRecords;
      }
      if (record != nullptr) ++record->instances_;
    }
    if (record != nullptr) break;
    // The attachment's first instance: its record is allocated outside the lock, and the
    // registry looked at again.
    User* user = User::Join(context != nullptr ? context->getUserName() : nullptr);
    if (user == nullptr) return nullptr;
    void* block = Allocate(sizeof(Attachment));
    if (block == nullptr) {
      user->Leave();
      return nullptr;
    }
    fresh = new (block) Attachment(context, user);
  }
  if (fresh != nullptr) {  // another instance made the record meanwhile
    fresh->user_->Leave();
    fresh->Destroy();
  }
  return record;
}

void Attachment::Leave() noexcept {
  {
    std::lock_guard<StaticLock> guard(registryLock);
    if (--instances_ != 0) return;
    // Out of the registry first: from here on the context address may name a new attachment,
    // which gets a record of its own.
    Attachment** link = &BucketOf(context_);
    while (*link != this) link = &(*link)->next_;
    *link = next_;
    --liveRecords;
  }
  // No call of this attachment runs any more, and no other caller can name its series.
  const uint32_t freed = DestroyOwnedBy(owner_);
  user_->Leave();
  Destroy();
  // Only after a leak: an attachment that freed its own series costs nothing here.
  if (freed != 0) ReturnFreedPages();
}

void Attachment::Destroy() noexcept {
  this->~Attachment();
  Release(this);
}

uint32_t Attachment::LiveCount() noexcept {
  std::lock_guard<StaticLock> guard(registryLock);
  return liveRecords;
}

}  // namespace qal::udr
