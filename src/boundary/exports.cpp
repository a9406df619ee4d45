// The exported boundary: each entry point reads its arguments through their addresses (a null
// address counts as absent, R2), takes hold of the series its handle names for the length of the
// call (R4, R8), calls the core and returns its result or the neutral one (R3). Extended results
// are rounded to double here, on their way out. Computing entry points run under ArithmeticScope
// (R7).
#include "qal_stat.h"
#include "fit/fit.h"
#include "fit/poly.h"
#include "base/extended.h"
#include "boundary/handle_table.h"
#include "boundary/result_record.h"
#include "series/series.h"
#include "series/timestamp.h"
#include "stats/mean.h"
#include "stats/moments.h"
#include "stats/sort.h"
#include "stats/variance.h"

#define QAL_API extern "C" __attribute__((visibility("default")))

namespace {

using qal::SeriesUse;
using qal::StatSeries;

// Holds the live series named by the caller's handle; its series() is nullptr for a null
// address, a handle that names none, or a series that another call is using.
SeriesUse Use(const StatHandle* handle) noexcept {
  return SeriesUse(handle == nullptr ? 0 : *handle);
}

// Hands a new series to the caller, or destroys it when the table has no room.
StatHandle Publish(StatSeries* series) noexcept {
  if (series == nullptr) return 0;
  const StatHandle handle = qal::RegisterSeries(series);
  if (handle == 0) qal::DestroySeries(series);
  return handle;
}

// A time-stamp result: the record is allocated first, and the statistic computed only when there
// is a record to hold it, so a failed allocation leaves the series as it was.
template <typename Statistic>
StatTimeStamp* TimeStampResult(Statistic statistic) noexcept {
  StatTimeStamp* record = qal::NewTimeStampRecord();
  if (record == nullptr) return nullptr;
  qal::ArithmeticScope scope;
  *record = qal::DaysToTimeStamp(statistic());
  return record;
}

// The statistics that take only a handle: neutral 0.0 for a bad one.
template <typename Statistic>
double Compute(const StatHandle* handle, Statistic statistic) noexcept {
  const SeriesUse use = Use(handle);
  StatSeries* series = use.series();
  if (series == nullptr) return 0.0;
  qal::ArithmeticScope scope;
  return qal::RoundToDouble(statistic(*series));
}

}  // namespace

// ---- Series lifecycle and storage ----

QAL_API StatHandle StatInitEx(const int32_t* capacity) {
  if (capacity == nullptr) return 0;
  return Publish(qal::CreateSeries(*capacity));
}

QAL_API StatHandle StatInit(void) {
  const int32_t capacity = qal::kDefaultCapacity;
  return StatInitEx(&capacity);
}

QAL_API int32_t StatAdd(const StatHandle* handle, const double* value) {
  const SeriesUse use = Use(handle);
  StatSeries* series = use.series();
  if (series == nullptr || value == nullptr) return 0;
  return qal::AddValue(*series, *value);
}

QAL_API double StatGetItem(const StatHandle* handle, const int32_t* index) {
  const SeriesUse use = Use(handle);
  StatSeries* series = use.series();
  if (series == nullptr || index == nullptr) return 0.0;
  return qal::GetValue(*series, *index);
}

QAL_API int32_t StatCount(const StatHandle* handle) {
  const SeriesUse use = Use(handle);
  StatSeries* series = use.series();
  return series == nullptr ? 0 : series->count;
}

QAL_API StatHandle StatClear(const StatHandle* handle) {
  const SeriesUse use = Use(handle);
  StatSeries* series = use.series();
  if (series == nullptr) return 0;
  qal::ClearSeries(*series);
  return *handle;
}

QAL_API StatHandle StatDuplicate(const StatHandle* handle) {
  const SeriesUse use = Use(handle);
  StatSeries* series = use.series();
  if (series == nullptr) return 0;
  return Publish(qal::DuplicateSeries(*series));
}

QAL_API int32_t StatFree(const StatHandle* handle) {
  if (handle != nullptr) qal::DestroySeries(qal::UnregisterSeries(*handle));
  return 0;
}

// ---- Time stamps ----

QAL_API int32_t StatAddTimeStamp(const StatHandle* handle, const StatTimeStamp* stamp) {
  if (stamp == nullptr) return 0;
  qal::ArithmeticScope scope;
  const double days = qal::TimeStampToDays(*stamp);
  return StatAdd(handle, &days);
}

QAL_API StatTimeStamp* StatGetItemTimeStamp(const StatHandle* handle, const int32_t* index) {
  return TimeStampResult([=] { return StatGetItem(handle, index); });
}

QAL_API StatTimeStamp* StatMeanTimeStamp(const StatHandle* handle) {
  return TimeStampResult([=] { return StatMean(handle); });
}

QAL_API StatTimeStamp* StatMedianTimeStamp(const StatHandle* handle) {
  return TimeStampResult([=] { return StatMedian(handle); });
}

// ---- Mean, extremes, sum and range ----

QAL_API double StatMean(const StatHandle* handle) {
  return Compute(handle, [](StatSeries& s) { return static_cast<long double>(qal::Mean(s)); });
}

QAL_API double StatSum(const StatHandle* handle) {
  return Compute(handle, qal::Sum);
}

QAL_API double StatMin(const StatHandle* handle) {
  return Compute(handle, [](StatSeries& s) { return static_cast<long double>(qal::Minimum(s)); });
}

QAL_API double StatMax(const StatHandle* handle) {
  return Compute(handle, [](StatSeries& s) { return static_cast<long double>(qal::Maximum(s)); });
}

QAL_API double StatRange(const StatHandle* handle) {
  return Compute(handle, qal::Range);
}

// ---- Variance and standard deviation ----

QAL_API double StatVariance(const StatHandle* handle) {
  return Compute(handle, qal::Variance);
}

QAL_API double StatStdDev(const StatHandle* handle) {
  return Compute(handle, qal::StdDev);
}

QAL_API double StatVarianceSel(const StatHandle* handle) {
  return Compute(handle, qal::VarianceSel);
}

QAL_API double StatStdDevSel(const StatHandle* handle) {
  return Compute(handle, qal::StdDevSel);
}

// ---- Sorting and median ----

QAL_API int32_t StatSort(const StatHandle* handle) {
  const SeriesUse use = Use(handle);
  StatSeries* series = use.series();
  if (series == nullptr) return 0;
  qal::ArithmeticScope scope;  // a host's denormals-are-zero would tie subnormals
  return qal::SortSeries(*series);
}

QAL_API double StatMedian(const StatHandle* handle) {
  return Compute(handle, qal::Median);
}

// ---- Moments and skewness ----

QAL_API double StatCentralMoment(const StatHandle* handle, const int32_t* order) {
  if (order == nullptr) return 0.0;
  qal::ArithmeticScope scope;
  const SeriesUse use = Use(handle);
  return qal::RoundToDouble(qal::CentralMoment(use.series(), *order));
}

QAL_API double StatCommonMoment(const StatHandle* handle, const int32_t* order) {
  if (order == nullptr) return 0.0;
  qal::ArithmeticScope scope;
  const SeriesUse use = Use(handle);
  return qal::RoundToDouble(qal::CommonMoment(use.series(), *order));
}

QAL_API double StatSkew(const StatHandle* handle) {
  return Compute(handle, qal::Skew);
}

QAL_API double StatSkewSel(const StatHandle* handle) {
  return Compute(handle, qal::SkewSel);
}

// ---- Regression ----

QAL_API StatHandle StatLS(const StatHandle* x, const StatHandle* y, const int32_t* degree) {
  // One series may stand for both: it is held once.
  const SeriesUse xUse = Use(x);
  const bool same = x != nullptr && y != nullptr && *x == *y;
  const SeriesUse yUse = Use(same ? nullptr : y);
  StatSeries* xs = xUse.series();
  StatSeries* ys = same ? xs : yUse.series();
  if (xs == nullptr || ys == nullptr || degree == nullptr) return 0;
  qal::ArithmeticScope scope;
  return Publish(qal::FitPolynomial(*xs, *ys, *degree));
}

QAL_API int32_t StatPoly(const StatHandle* coefficients, const double* x) {
  const SeriesUse use = Use(coefficients);
  StatSeries* series = use.series();
  if (series == nullptr || x == nullptr) return 0;
  qal::ArithmeticScope scope;
  return qal::EvaluatePolynomial(*series, *x);
}
