// The record of one attachment of the server: the owner of every series that the attachment's
// calls make, alive for as long as the engine keeps any routine instance of the attachment.
//
// Firebird's UDR engine makes one instance of each routine per attachment, at the routine's first
// call there, and hands all instances of one attachment the same IExternalContext; it disposes
// of each instance when the attachment ends, however it ends (detach, a killed client, a deleted
// MON$ATTACHMENTS row, server shutdown), possibly on another thread, and may give a later
// attachment the same context address. So the context address names the record only while one
// of its instances lives: each instance joins the record when it is made and leaves it when it
// is disposed of, and the last to leave frees the attachment's series and the record.
#ifndef QAL_UDR_ATTACHMENT_H
#define QAL_UDR_ATTACHMENT_H

#include <cstdint>

#include "boundary/handle_table.h"

namespace qal::udr {

class Attachment {
 public:
  // The record of the attachment that `context` stands for, counting one more instance; made by
  // the first instance. nullptr when a new record cannot be allocated.
  static Attachment* Join(const void* context) noexcept;
  // Counts one instance fewer. The last frees every series of the attachment, then the record.
  void Leave() noexcept;

  SeriesOwner* owner() noexcept { return &owner_; }

  // The number of records alive (for tests).
  static uint32_t LiveCount() noexcept;

 private:
  explicit Attachment(const void* context) noexcept : context_(context) {}
  // Records live in blocks from the library's heap (base/heap.h).
  void Destroy() noexcept;

  const void* context_;
  uint32_t instances_ = 0;
  Attachment* next_ = nullptr;  // in the registry's bucket
  SeriesOwner owner_;
};

}  // namespace qal::udr

#endif
