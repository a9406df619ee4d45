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
//
// The record also names the attachment's user (udr/user.h), whose budgets its series count
// against, from the context's user name, asked for once, when the record is made.
#ifndef QAL_UDR_ATTACHMENT_H
#define QAL_UDR_ATTACHMENT_H

#include <firebird/Interface.h>

#include <cstdint>

#include "boundary/handle_table.h"
#include "udr/user.h"

namespace qal::udr {

class Attachment {
 public:
  // The record of the attachment that `context` stands for, counting one more instance; made by
  // the first instance. nullptr when a new record or its user's cannot be allocated. A null
  // context counts as an attachment of the user "".
  static Attachment* Join(Firebird::IExternalContext* context) noexcept;
  // Counts one instance fewer. The last frees every series of the attachment, then the record.
  void Leave() noexcept;

  SeriesOwner* owner() noexcept { return &owner_; }
  User* user() noexcept { return user_; }

  // The number of records alive (for tests).
  static uint32_t LiveCount() noexcept;

 private:
  Attachment(const void* context, User* user) noexcept : context_(context), user_(user) {
    owner_.user = user->series();
  }
  // Records live in blocks from the library's heap (base/heap.h).
  void Destroy() noexcept;

  const void* context_;
  User* const user_;
  uint32_t instances_ = 0;
  Attachment* next_ = nullptr;  // in the registry's bucket
  SeriesOwner owner_;
};

}  // namespace qal::udr

#endif
