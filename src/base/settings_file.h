// The module's settings file: `Key = Value` lines in a small text file beside the module, named
// after it (qal_stat.conf beside qal_stat.so or qal_stat.dll, qal_stat_udr.conf beside
// libqal_stat_udr.so or qal_stat_udr.dll: the module's file name without a "lib" prefix and
// with ".conf" for its extension). Read once, by the module itself; nothing in it names another
// file, and no environment variable changes where it is looked for.
//
// A value is a whole number, optionally followed by K, M, G or T (or KiB, MiB, GiB, TiB: powers
// of 1024). Keys are matched without regard to case. Blank lines and lines starting with # or ;
// are ignored, and so is whatever follows a # after a value. A line that cannot be read (no =,
// an unknown key, a value that is not such a number, or lies outside the setting's range) changes
// nothing: its setting keeps its default. When a key stands on several lines, the last line that
// can be read counts.
#ifndef QAL_BASE_SETTINGS_FILE_H
#define QAL_BASE_SETTINGS_FILE_H

#include <cstddef>
#include <cstdint>

namespace qal {

struct Setting {
  const char* key;
  uint64_t value;  // the default, replaced by the file's when that is within [lowest, highest]
  uint64_t lowest;
  uint64_t highest;
};

// The most the file may hold; a larger file is not read at all.
inline constexpr std::size_t kLargestSettingsFile = 64 * 1024;

// Applies the lines of `text` to the settings.
void ApplySettings(const char* text, std::size_t length, Setting* settings,
                   std::size_t count) noexcept;

// Reads the settings file beside the module that this code is linked into (an executable counts
// as one) into `buffer`, which has room for kLargestSettingsFile bytes; the number of bytes
// read, or -1 when there is no such regular file, it cannot be read or it is larger.
long ReadModuleSettingsFile(char* buffer) noexcept;

}  // namespace qal

#endif
