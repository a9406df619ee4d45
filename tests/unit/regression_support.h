// What the regression and time-stamp suites take from tests/support, under the names they use.
#ifndef QAL_TESTS_REGRESSION_SUPPORT_H
#define QAL_TESTS_REGRESSION_SUPPORT_H

#include "same_bits.h"
#include "test_series.h"

namespace qal::test {

// An owned series record (tests/support/test_series.h).
using SeriesPtr = TestSeries;

}  // namespace qal::test

#endif
