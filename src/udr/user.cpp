// The users sit in one list under a lock that only an attachment's first and last routine
// instance take, and the usage report. A server has few users, so a list is enough.
#include "udr/user.h"

#include <cstring>
#include <mutex>
#include <new>

#include "base/heap.h"
#include "base/static_lock.h"
#include "boundary/budgets.h"

namespace qal::udr {
namespace {

constinit StaticLock usersLock;
constinit User* newest = nullptr;

}  // namespace

User* User::Join(const char* name) noexcept {
  if (name == nullptr) name = "";
  const std::size_t length = std::strlen(name);
  {
    std::lock_guard<StaticLock> guard(usersLock);
    for (User* user = newest; user != nullptr; user = user->next_) {
      if (std::strcmp(user->name_, name) == 0) {
        ++user->attachments_;
        return user;
      }
    }
  }
  const Budgets& budgets = CurrentBudgets();
  void* block = Allocate(sizeof(User) + length + 1);
  if (block == nullptr) return nullptr;
  char* copy = static_cast<char*>(block) + sizeof(User);
  std::memcpy(copy, name, length + 1);
  User* fresh = new (block) User(budgets.userBytes, budgets.userSeries, copy);
  std::lock_guard<StaticLock> guard(usersLock);
  // Made by another attachment of the same user meanwhile: that one counts, this one goes.
  for (User* user = newest; user != nullptr; user = user->next_) {
    if (std::strcmp(user->name_, name) == 0) {
      ++user->attachments_;
      fresh->~User();
      Release(block);
      return user;
    }
  }
  fresh->attachments_ = 1;
  fresh->next_ = newest;
  newest = fresh;
  return fresh;
}

void User::Leave() noexcept {
  std::lock_guard<StaticLock> guard(usersLock);
  --attachments_;
}

User::Row User::RowOf() const noexcept {
  std::lock_guard<StaticLock> guard(usersLock);
  return {this, attachments_, series_.bytes.held(), series_.bytes.limit(), series_.seriesLimit};
}

std::size_t User::Rows(Row* rows, std::size_t room) noexcept {
  std::lock_guard<StaticLock> guard(usersLock);
  std::size_t count = 0;
  for (const User* user = newest; user != nullptr; user = user->next_) {
    const uint64_t held = user->series_.bytes.held();
    if (user->attachments_ == 0 && held == 0) continue;
    if (count < room) {
      rows[count] = {user, user->attachments_, held, user->series_.bytes.limit(),
                     user->series_.seriesLimit};
    }
    ++count;
  }
  return count;
}

}  // namespace qal::udr
