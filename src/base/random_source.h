// Random words from the operating system's random source, for keys that must differ from one load
// of the module to the next and that no caller can predict.
#ifndef QAL_BASE_RANDOM_SOURCE_H
#define QAL_BASE_RANDOM_SOURCE_H

#include <cstddef>
#include <cstdint>

namespace qal {

// Fills words[0 .. count - 1]; false if the system's source failed, with the words then mixed
// from the clock and addresses only (different per load, but not unpredictable).
bool DrawRandomWords(uint32_t* words, std::size_t count) noexcept;

}  // namespace qal

#endif
