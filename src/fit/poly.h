// Evaluation of the polynomial whose coefficients are a series' values.
#ifndef QAL_FIT_POLY_H
#define QAL_FIT_POLY_H

#include <cstdint>

#include "series/series.h"

namespace qal {

// Horner's scheme from 0.0 over all count values (value i belongs to x^i), each step formed in
// extended and rounded to double, then truncated toward zero to 64 bits and read as its low 32.
int32_t EvaluatePolynomial(const StatSeries& coefficients, double x) noexcept;

}  // namespace qal

#endif
