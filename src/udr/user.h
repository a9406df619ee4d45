// The record of one user of the server, by the user name that the engine gives each attachment:
// the share of the handle table and the bytes that all of that user's attachments draw on
// together (boundary/handle_table.h, SeriesUser). Made at the user's first attachment that calls
// a function; kept until the module is unloaded, since a series waiting for its holder to let go
// may still be charged to it after the user's last attachment has gone.
#ifndef QAL_UDR_USER_H
#define QAL_UDR_USER_H

#include <cstddef>
#include <cstdint>

#include "boundary/handle_table.h"

namespace qal::udr {

class User {
 public:
  // The record of the user `name` (nullptr counts as ""), counting one more attachment; made with
  // this load's budgets (boundary/budgets.h) if there is none. nullptr if it cannot be allocated.
  static User* Join(const char* name) noexcept;
  // Counts one attachment fewer.
  void Leave() noexcept;

  SeriesUser* series() noexcept { return &series_; }
  const char* name() const noexcept { return name_; }

  // One user's row of what the module holds.
  struct Row {
    const User* user;
    uint32_t attachments;
    uint64_t bytesHeld;  // charged to its budget now: records, arrays, a running fit's work
    uint64_t byteLimit;
    uint32_t seriesLimit;
  };
  // Fills rows[0 .. room - 1] with the users that have attachments or bytes held, in the order
  // they were made, and answers how many there are (which may be more than `room`).
  static std::size_t Rows(Row* rows, std::size_t room) noexcept;
  // The row of this user alone.
  Row RowOf() const noexcept;

 private:
  User(uint64_t byteLimit, uint32_t seriesLimit, char* name) noexcept
      : series_(byteLimit, seriesLimit), name_(name) {}

  SeriesUser series_;
  char* const name_;          // in the same heap block, after the record
  uint32_t attachments_ = 0;  // under the registry's lock
  User* next_ = nullptr;      // all users, newest first
};

}  // namespace qal::udr

#endif
