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
  return calls::InitEx(nullptr, capacity);
}

QAL_API StatHandle StatInit(void) {
  return calls::Init(nullptr);
}

QAL_API int32_t StatAdd(const StatHandle* handle, const double* value) {
  return calls::Add(nullptr, handle, value);
}

QAL_API double StatGetItem(const StatHandle* handle, const int32_t* index) {
  return calls::GetItem(nullptr, handle, index);
}

QAL_API int32_t StatCount(const StatHandle* handle) {
  return calls::Count(nullptr, handle);
}

QAL_API StatHandle StatClear(const StatHandle* handle) {
  return calls::Clear(nullptr, handle);
}

QAL_API StatHandle StatDuplicate(const StatHandle* handle) {
  return calls::Duplicate(nullptr, handle);
}

QAL_API int32_t StatFree(const StatHandle* handle) {
  return calls::Free(nullptr, handle);
}

// ---- Time stamps ----

QAL_API int32_t StatAddTimeStamp(const StatHandle* handle, const StatTimeStamp* stamp) {
  return calls::AddTimeStamp(nullptr, handle, stamp);
}

QAL_API StatTimeStamp* StatGetItemTimeStamp(const StatHandle* handle, const int32_t* index) {
  return TimeStampResult([=] { return calls::GetItemTimeStamp(nullptr, handle, index); });
}

QAL_API StatTimeStamp* StatMeanTimeStamp(const StatHandle* handle) {
  return TimeStampResult([=] { return calls::MeanTimeStamp(nullptr, handle); });
}

QAL_API StatTimeStamp* StatMedianTimeStamp(const StatHandle* handle) {
  return TimeStampResult([=] { return calls::MedianTimeStamp(nullptr, handle); });
}

// ---- Mean, extremes, sum and range ----

QAL_API double StatMean(const StatHandle* handle) {
  return calls::Mean(nullptr, handle);
}

QAL_API double StatSum(const StatHandle* handle) {
  return calls::Sum(nullptr, handle);
}

QAL_API double StatMin(const StatHandle* handle) {
  return calls::Min(nullptr, handle);
}

QAL_API double StatMax(const StatHandle* handle) {
  return calls::Max(nullptr, handle);
}

QAL_API double StatRange(const StatHandle* handle) {
  return calls::Range(nullptr, handle);
}

// ---- Variance and standard deviation ----

QAL_API double StatVariance(const StatHandle* handle) {
  return calls::Variance(nullptr, handle);
}

QAL_API double StatStdDev(const StatHandle* handle) {
  return calls::StdDev(nullptr, handle);
}

QAL_API double StatVarianceSel(const StatHandle* handle) {
  return calls::VarianceSel(nullptr, handle);
}

QAL_API double StatStdDevSel(const StatHandle* handle) {
  return calls::StdDevSel(nullptr, handle);
}

// ---- Sorting and median ----

QAL_API int32_t StatSort(const StatHandle* handle) {
  return calls::Sort(nullptr, handle);
}

QAL_API double StatMedian(const StatHandle* handle) {
  return calls::Median(nullptr, handle);
}

// ---- Moments and skewness ----

QAL_API double StatCentralMoment(const StatHandle* handle, const int32_t* order) {
  return calls::CentralMoment(nullptr, handle, order);
}

QAL_API double StatCommonMoment(const StatHandle* handle, const int32_t* order) {
  return calls::CommonMoment(nullptr, handle, order);
}

QAL_API double StatSkew(const StatHandle* handle) {
  return calls::Skew(nullptr, handle);
}

QAL_API double StatSkewSel(const StatHandle* handle) {
  return calls::SkewSel(nullptr, handle);
}

// ---- Regression ----

QAL_API StatHandle StatLS(const StatHandle* x, const StatHandle* y, const int32_t* degree) {
  return calls::LS(nullptr, x, y, degree);
}

QAL_API int32_t StatPoly(const StatHandle* coefficients, const double* x) {
  return calls::Poly(nullptr, coefficients, x);
}
