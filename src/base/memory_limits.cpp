// Linux: sysconf for the physical memory, /proc/self/cgroup for the process's control group and
// the limit files of that group and of each group above it (the tightest counts), getrlimit for
// the address space. Windows: GlobalMemoryStatusEx and the job the process runs in, if any.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstring>

#include "base/memory_limits.h"

namespace qal {
namespace {

uint64_t Smaller(uint64_t a, uint64_t b) noexcept {
  return a < b ? a : b;
}

// A limit above this is no limit: v1 writes its "unlimited" as 2^63 rounded down to a page.
constexpr uint64_t kNoLimitAbove = uint64_t{1} << 62;

}  // namespace

uint64_t ParseGroupLimit(const char* text, unsigned long length) noexcept {
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  if (length == 0 || length > 20) return MemoryLimits::kNone;
  uint64_t value = 0;
  for (unsigned long i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return MemoryLimits::kNone;  // "max" among them
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return MemoryLimits::kNone;
    value = value * 10 + digit;
  }
  return value > kNoLimitAbove ? MemoryLimits::kNone : value;
}

#if defined(_WIN32)

MemoryLimits ReadMemoryLimits() noexcept {
  MemoryLimits limits;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    limits.physical = status.ullTotalPhys;
    // The user part of the address space: 2 or 4 GiB for a 32-bit process, 128 TiB for 64-bit.
    limits.addressSpace = status.ullTotalVirtual;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job,
                                nullptr)) {
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)
      limits.group = Smaller(limits.group, job.ProcessMemoryLimit);
    if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY)
      limits.group = Smaller(limits.group, job.JobMemoryLimit);
  }
  return limits;
}

#else

namespace {

constexpr std::size_t kPathRoom = 4096;

// Reads a small system file whole into `buffer` (at most `room` - 1 bytes, NUL-terminated);
// the number of bytes read, or -1. Never blocks on something that is not a regular file.
long ReadSmallFile(const char* path, char* buffer, std::size_t room) noexcept {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  std::size_t length = 0;
  while (length + 1 < room) {
    const ssize_t got = read(fd, buffer + length, room - 1 - length);
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  close(fd);
  buffer[length] = '\0';
  return static_cast<long>(length);
}

// The tightest limit among the group at `relative` (under the hierarchy's root `root`) and every
// group above it, each read from its file `name`.
uint64_t TightestUpTo(const char* root, const char* relative, std::size_t relativeLength,
                      const char* name) noexcept {
  uint64_t tightest = MemoryLimits::kNone;
  char path[kPathRoom];
  char text[64];
  for (;;) {
    const std::size_t rootLength = std::strlen(root), nameLength = std::strlen(name);
    if (rootLength + relativeLength + 1 + nameLength + 1 > sizeof path) return tightest;
    std::memcpy(path, root, rootLength);
    std::memcpy(path + rootLength, relative, relativeLength);
    path[rootLength + relativeLength] = '/';
    std::memcpy(path + rootLength + relativeLength + 1, name, nameLength + 1);
    const long length = ReadSmallFile(path, text, sizeof text);
    if (length > 0) {
      tightest = Smaller(tightest, ParseGroupLimit(text, static_cast<unsigned long>(length)));
    }
    if (relativeLength == 0) return tightest;
    // One group up: the path without its last component.
    while (relativeLength > 0 && relative[relativeLength - 1] != '/') --relativeLength;
    if (relativeLength > 0) --relativeLength;
  }
}

// The memory limit of the process's control groups: the v2 group (line "0::/path") under
// /sys/fs/cgroup, and the v1 memory group (the line whose controllers include "memory") under
// /sys/fs/cgroup/memory. A group path that does not exist there (a namespace's view) finds the
// files of the hierarchy's root, which in a container are the container's own.
uint64_t GroupLimit() noexcept {
  char text[8192];
  const long length = ReadSmallFile("/proc/self/cgroup", text, sizeof text);
  if (length <= 0) return MemoryLimits::kNone;
  uint64_t tightest = MemoryLimits::kNone;
  char* line = text;
  while (line < text + length) {
    char* end = std::strchr(line, '\n');
    if (end == nullptr) end = text + length;
    *end = '\0';
    char* firstColon = std::strchr(line, ':');
    char* secondColon = firstColon != nullptr ? std::strchr(firstColon + 1, ':') : nullptr;
    if (secondColon != nullptr && secondColon[1] == '/' && std::strstr(line, "..") == nullptr) {
      const char* controllers = firstColon + 1;
      const std::size_t controllersLength = static_cast<std::size_t>(secondColon - controllers);
      const char* relative = secondColon + 1;
      std::size_t relativeLength = std::strlen(relative);
      if (relativeLength == 1) relativeLength = 0;  // the root group, "/"
      bool memory = false;
      for (const char* c = controllers; c < secondColon;) {
        const char* comma = static_cast<const char*>(std::memchr(c, ',', secondColon - c));
        const char* stop = comma != nullptr ? comma : secondColon;
        if (stop - c == 6 && std::memcmp(c, "memory", 6) == 0) memory = true;
        c = stop + 1;
      }
      if (controllersLength == 0) {
        tightest = Smaller(tightest,
                           TightestUpTo("/sys/fs/cgroup", relative, relativeLength, "memory.max"));
      } else if (memory) {
        tightest = Smaller(tightest, TightestUpTo("/sys/fs/cgroup/memory", relative, relativeLength,
                                                  "memory.limit_in_bytes"));
      }
    }
    line = end + 1;
  }
  return tightest;
}

}  // namespace

MemoryLimits ReadMemoryLimits() noexcept {
  MemoryLimits limits;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0)
    limits.physical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  limits.group = GroupLimit();
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
    limits.addressSpace = static_cast<uint64_t>(space.rlim_cur);
  if (sizeof(void*) == 4) limits.addressSpace = Smaller(limits.addressSpace, uint64_t{1} << 32);
  return limits;
}

#endif

}  // namespace qal
