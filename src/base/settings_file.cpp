// The module finds its own file through the address of a function in it (dladdr on Linux,
// GetModuleHandleEx on Windows), so the file is the one beside the loaded module, wherever the
// server loaded it from. The file is opened without blocking (a FIFO there cannot stall the
// server) and read only if it is a regular file no larger than kLargestSettingsFile.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>

#include "base/settings_file.h"

namespace qal {
namespace {

// Fetches the text of a small settings file and turns it into new values in the caller's Setting
// array. The two halves do not call each other: ReadModuleSettingsFile answers a byte count or -1,
// and a caller must rule out -1 before handing the count to ApplySettings, where it would become a
// huge size_t. ApplySettings cuts the text into lines, ApplyLine splits a line into key and value,
// and ParseValue reads the number. A line that fails on the way is dropped without a report.
bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r';
}

char Lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `a` is a slice of the text with no terminator, so the lengths are compared first; only `b` is
// NUL-terminated.
bool SameWord(const char* a, std::size_t length, const char* b) noexcept {
  if (std::strlen(b) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The number that `text` states (digits, then an optional unit), or false.
bool ParseValue(const char* text, std::size_t length, uint64_t* value) noexcept {
  std::size_t i = 0;
  uint64_t number = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tests before multiplying, so the sum cannot wrap: 18446744073709551615 passes, while for
    // ...616 the last digit finds 1844674407370955161 > 1844674407370955160 and the value is
    // refused.
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  // No digit at the front: an empty value, a sign or a bare unit ends here.
  if (i == 0) return false;
  while (i < length && IsBlank(text[i])) ++i;
  const char* unit = text + i;
  const std::size_t unitLength = length - i;
  int shift = 0;
  if (unitLength != 0) {
    static const char* const kUnits[][2] = {{"k", "kib"}, {"m", "mib"}, {"g", "gib"}, {"t", "tib"}};
    for (int u = 0; u < 4 && shift == 0; ++u) {
      // The row gives the power of 1024: "64 MiB" matches row 1, so shift is 20 and the value
      // 67108864.
      if (SameWord(unit, unitLength, kUnits[u][0]) || SameWord(unit, unitLength, kUnits[u][1]))
        shift = 10 * (u + 1);
    }
    // Whatever follows the digits must be a unit as a whole, so "10 MB" or "1.5G" is refused and
    // not read as 10 or 1.
    if (shift == 0) return false;
    // Refuses a number whose high bits the shift would push out: with T the largest accepted is
    // 16777215.
    if (number > (UINT64_MAX >> shift)) return false;
  }
  *value = number << shift;
  return true;
}

void ApplyLine(const char* line, std::size_t length, Setting* settings,
               std::size_t count) noexcept {
  std::size_t start = 0;
  while (start < length && IsBlank(line[start])) ++start;
  if (start == length || line[start] == '#' || line[start] == ';') return;
  const char* equals = static_cast<const char*>(std::memchr(line, '=', length));
  if (equals == nullptr) return;
  std::size_t keyEnd = static_cast<std::size_t>(equals - line);
  while (keyEnd > start && IsBlank(line[keyEnd - 1])) --keyEnd;
  std::size_t valueStart = static_cast<std::size_t>(equals - line) + 1;
  std::size_t valueEnd = length;
  // The search for # starts after the equals sign, and the value is trimmed only once the comment
  // is cut off, so "8M  # note" leaves "8M". An empty value passes through here and fails in
  // ParseValue.
  const char* comment =
      static_cast<const char*>(std::memchr(line + valueStart, '#', length - valueStart));
  if (comment != nullptr) valueEnd = static_cast<std::size_t>(comment - line);
  while (valueStart < valueEnd && IsBlank(line[valueStart])) ++valueStart;
  while (valueEnd > valueStart && IsBlank(line[valueEnd - 1])) --valueEnd;
  uint64_t value = 0;
  if (!ParseValue(line + valueStart, valueEnd - valueStart, &value)) return;
  for (std::size_t s = 0; s < count; ++s) {
    if (!SameWord(line + start, keyEnd - start, settings[s].key)) continue;
    // An out-of-range value is ignored, not clamped, so the setting keeps what it had, be it the
    // default or the value of an earlier line.
    if (value >= settings[s].lowest && value <= settings[s].highest) settings[s].value = value;
    return;
  }
}

}  // namespace

void ApplySettings(const char* text, std::size_t length, Setting* settings,
                   std::size_t count) noexcept {
  std::size_t start = 0;
  while (start < length) {
    const char* newline = static_cast<const char*>(std::memchr(text + start, '\n', length - start));
    // A last line without a newline ends at `length`; `start` then becomes length + 1, which ends
    // the loop.
    const std::size_t end = newline != nullptr ? static_cast<std::size_t>(newline - text) : length;
    // A NUL anywhere in a line makes it unreadable.
    if (std::memchr(text + start, '\0', end - start) == nullptr)
      ApplyLine(text + start, end - start, settings, count);
    start = end + 1;
  }
}

#if defined(_WIN32)

long ReadModuleSettingsFile(char* buffer) noexcept {
  HMODULE module = nullptr;
  // With the unchanged-refcount flag the handle holds no reference to the module, so there is
  // nothing to free afterwards.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ReadModuleSettingsFile), &module)) {
    return -1;
  }
  wchar_t path[MAX_PATH + 16];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  // A truncated path is reported as a length of MAX_PATH, so it is refused here. The 16 extra
  // elements of `path` leave room for ".conf" even when the name has no extension to replace.
  if (length == 0 || length >= MAX_PATH) return -1;
  // The name without its folder, "lib" prefix and extension, then ".conf".
  DWORD nameStart = length;
  while (nameStart > 0 && path[nameStart - 1] != L'\\' && path[nameStart - 1] != L'/') --nameStart;
  DWORD nameEnd = length;
  for (DWORD i = nameStart; i < length; ++i) {
    // The last dot wins; without one, nameEnd stays at the end and ".conf" is appended.
    if (path[i] == L'.') nameEnd = i;
  }
  if (length - nameStart >= 3 && path[nameStart] == L'l' && path[nameStart + 1] == L'i' &&
      path[nameStart + 2] == L'b') {
    // The ranges overlap, hence memmove. For libqal_stat_udr.dll the name moves left by 3 and
    // nameEnd goes from 15 to 12 past nameStart, where ".conf" overwrites the old extension.
    std::memmove(path + nameStart, path + nameStart + 3,
                 (length - nameStart - 3) * sizeof(wchar_t));
    nameEnd -= 3;
  }
  const wchar_t kExtension[] = L".conf";
  // sizeof counts the terminating NUL, which also cuts off what remains of the old name.
  std::memcpy(path + nameEnd, kExtension, sizeof kExtension);
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  long result = -1;
  LARGE_INTEGER size{};
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
      size.QuadPart <= static_cast<LONGLONG>(kLargestSettingsFile)) {
    DWORD got = 0;
    if (ReadFile(file, buffer, static_cast<DWORD>(kLargestSettingsFile), &got, nullptr))
      result = static_cast<long>(got);
  }
  CloseHandle(file);
  return result;
}

#else

long ReadModuleSettingsFile(char* buffer) noexcept {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ReadModuleSettingsFile), &info) == 0 ||
      info.dli_fname == nullptr) {
    return -1;
  }
  const char* module = info.dli_fname;
  const std::size_t length = std::strlen(module);
  char path[4096];
  // The new name is at most 5 characters longer than the old one, plus the NUL, so this bound
  // covers the copies below.
  if (length + 8 > sizeof path) return -1;
  const char* slash = std::strrchr(module, '/');
  const std::size_t nameStart = slash != nullptr ? static_cast<std::size_t>(slash - module) + 1 : 0;
  std::size_t nameEnd = length;
  // Searching from the name on keeps a dot in a folder's name from being taken for the extension.
  const char* dot = std::strrchr(module + nameStart, '.');
  if (dot != nullptr) nameEnd = static_cast<std::size_t>(dot - module);
  std::size_t skip = 0;
  // The name must be longer than "lib" itself, or nothing would be left before ".conf".
  if (nameEnd - nameStart > 3 && std::strncmp(module + nameStart, "lib", 3) == 0) skip = 3;
  std::memcpy(path, module, nameStart);
  std::memcpy(path + nameStart, module + nameStart + skip, nameEnd - nameStart - skip);
  std::memcpy(path + nameEnd - skip, ".conf", 6);

  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  long result = -1;
  struct stat status {};
  // Checks the open descriptor and not the path, so the file examined is the one that is read.
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
      static_cast<uint64_t>(status.st_size) <= kLargestSettingsFile) {
    std::size_t got = 0;
    for (;;) {
      // Reads may come back short, hence the loop. The remaining room bounds each one, so a file
      // that grows after fstat cannot overrun the buffer.
      const ssize_t n = read(fd, buffer + got, kLargestSettingsFile - got);
      if (n < 0) {
        // Marks a failed read, so that a partly read file answers -1 instead of a shorter text.
        got = static_cast<std::size_t>(-1);
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
      if (got == kLargestSettingsFile) break;
    }
    if (got != static_cast<std::size_t>(-1)) result = static_cast<long>(got);
  }
  close(fd);
  return result;
}

#endif

}  // namespace qal
