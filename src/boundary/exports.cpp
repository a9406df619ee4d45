// The exported boundary: each entry point is its operation (boundary/calls.h) made without an
// owner, since the legacy interface tells the library nothing about its caller. The time-stamp
// results are handed back in a fresh record, allocated first: the statistic is computed only
// when there is a record to hold it, so a failed allocation leaves the series as it was.
#include "boundary/calls.h"
#include "boundary/result_record.h"
#include "qal_stat.h"

#define QAL_API extern "C" __attribute__((visibility("default")))

namespace {

template <typename Statistic>
StatTimeStamp* TimeStampResult(Statistic statistic) noexcept {
  StatTimeStamp* record = qal::NewTimeStampRecord();
  if (record == nullptr) return nullptr;
  *record = statistic();
  return record;
}

}  // namespace

namespace calls = qal::calls;

// ---- Series lifecycle and storage ----

QAL_API StatHandle StatInitEx(const int32_t* capacity) {
  return calls::StatInitEx(nullptr, capacity);
}

QAL_API StatHandle StatInit(void) {
  return calls::StatInit(nullptr);
}

QAL_API int32_t StatAdd(const StatHandle* handle, const double* value) {
  return calls::StatAdd(nullptr, handle, value);
}

QAL_API double StatGetItem(const StatHandle* handle, const int32_t* index) {
  return calls::StatGetItem(nullptr, handle, index);
}

QAL_API int32_t StatCount(const StatHandle* handle) {
  return calls::StatCount(nullptr, handle);
}

QAL_API StatHandle StatClear(const StatHandle* handle) {
  return calls::StatClear(nullptr, handle);
}

QAL_API StatHandle StatDuplicate(const StatHandle* handle) {
  return calls::StatDuplicate(nullptr, handle);
}

QAL_API int32_t StatFree(const StatHandle* handle) {
  return calls::StatFree(nullptr, handle);
}

// ---- Time stamps ----

QAL_API int32_t StatAddTimeStamp(const StatHandle* handle, const StatTimeStamp* stamp) {
  return calls::StatAddTimeStamp(nullptr, handle, stamp);
}

QAL_API StatTimeStamp* StatGetItemTimeStamp(const StatHandle* handle, const int32_t* index) {
  return TimeStampResult([=] { return calls::StatGetItemTimeStamp(nullptr, handle, index); });
}

QAL_API StatTimeStamp* StatMeanTimeStamp(const StatHandle* handle) {
  return TimeStampResult([=] { return calls::StatMeanTimeStamp(nullptr, handle); });
}

QAL_API StatTimeStamp* StatMedianTimeStamp(const StatHandle* handle) {
  return TimeStampResult([=] { return calls::StatMedianTimeStamp(nullptr, handle); });
}

// ---- Mean, extremes, sum and range ----

QAL_API double StatMean(const StatHandle* handle) {
  return calls::StatMean(nullptr, handle);
}

QAL_API double StatSum(const StatHandle* handle) {
  return calls::StatSum(nullptr, handle);
}

QAL_API double StatMin(const StatHandle* handle) {
  return calls::StatMin(nullptr, handle);
}

QAL_API double StatMax(const StatHandle* handle) {
  return calls::StatMax(nullptr, handle);
}

QAL_API double StatRange(const StatHandle* handle) {
  return calls::StatRange(nullptr, handle);
}

// ---- Variance and standard deviation ----

QAL_API double StatVariance(const StatHandle* handle) {
  return calls::StatVariance(nullptr, handle);
}

QAL_API double StatStdDev(const StatHandle* handle) {
  return calls::StatStdDev(nullptr, handle);
}

QAL_API double StatVarianceSel(const StatHandle* handle) {
  return calls::StatVarianceSel(nullptr, handle);
}

QAL_API double StatStdDevSel(const StatHandle* handle) {
  return calls::StatStdDevSel(nullptr, handle);
}

// ---- Sorting and median ----

QAL_API int32_t StatSort(const StatHandle* handle) {
  return calls::StatSort(nullptr, handle);
}

QAL_API double StatMedian(const StatHandle* handle) {
  return calls::StatMedian(nullptr, handle);
}

// ---- Moments and skewness ----

QAL_API double StatCentralMoment(const StatHandle* handle, const int32_t* order) {
  return calls::StatCentralMoment(nullptr, handle, order);
}

QAL_API double StatCommonMoment(const StatHandle* handle, const int32_t* order) {
  return calls::StatCommonMoment(nullptr, handle, order);
}

QAL_API double StatSkew(const StatHandle* handle) {
  return calls::StatSkew(nullptr, handle);
}

QAL_API double StatSkewSel(const StatHandle* handle) {
  return calls::StatSkewSel(nullptr, handle);
}

// ---- Regression ----

QAL_API StatHandle StatLS(const StatHandle* x, const StatHandle* y, const int32_t* degree) {
  return calls::StatLS(nullptr, x, y, degree);
}

QAL_API int32_t StatPoly(const StatHandle* coefficients, const double* x) {
  return calls::StatPoly(nullptr, coefficients, x);
}
