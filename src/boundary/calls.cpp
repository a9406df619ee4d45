// Each operation takes hold of the series its handle names for the length of the call (R4, R8),
// calls the core and returns its result or the neutral one (R3). Extended results are rounded to
// double here, on their way out. Computing operations run under ArithmeticScope (R7).
#include "boundary/calls.h"

#include "base/extended.h"
#include "boundary/budgets.h"
#include "boundary/handle_table.h"
#include "fit/fit.h"
#include "fit/fit_work.h"
#include "fit/poly.h"
#include "series/series.h"
#include "series/timestamp.h"
#include "stats/mean.h"
#include "stats/moments.h"
#include "stats/sort.h"
#include "stats/variance.h"

namespace qal::calls {
namespace {

// Holds the live series of `owner` named by the caller's handle; its series() is nullptr for a
// null address, a handle that names none of the owner's, or a series another call holds.
SeriesHold Hold(const SeriesOwner* owner, const StatHandle* handle) noexcept {
  return SeriesHold(handle == nullptr ? 0 : *handle, owner);
}

// Hands a new series of `owner` to the caller, or destroys it when the table has no room.
StatHandle Publish(SeriesOwner* owner, StatSeries* series) noexcept {
  if (series == nullptr) return 0;
  const StatHandle handle = RegisterSeries(series, owner);
  if (handle == 0) DestroySeries(series);
  return handle;
}

// The statistics that take only a handle: neutral 0.0 for a bad one. The statistic is a template
// argument, so that each operation is its own instantiation with the statistic called directly.
// A double result widens exactly, so its rounding back changes nothing.
template <auto Statistic>
double Compute(const SeriesOwner* owner, const StatHandle* handle) noexcept {
  const SeriesHold hold = Hold(owner, handle);
  StatSeries* series = hold.series();
  if (series == nullptr) return 0.0;
  ArithmeticScope scope;
  return RoundToDouble(static_cast<Extended>(Statistic(*series)));
}

}  // namespace

// ---- Series lifecycle and storage ----

StatHandle StatInitEx(SeriesOwner* owner, const int32_t* capacity) noexcept {
  if (capacity == nullptr) return 0;
  CurrentBudgets();
  return Publish(owner, CreateSeries(ReservedCapacity(*capacity), BudgetOf(owner)));
}

StatHandle StatInit(SeriesOwner* owner) noexcept {
  const int32_t capacity = kDefaultCapacity;
  return StatInitEx(owner, &capacity);
}

int32_t StatAdd(SeriesOwner* owner, const StatHandle* handle, const double* value) noexcept {
  const SeriesHold hold = Hold(owner, handle);
  StatSeries* series = hold.series();
  if (series == nullptr || value == nullptr) return 0;
  return AddValue(*series, *value);
}

double StatGetItem(SeriesOwner* owner, const StatHandle* handle, const int32_t* index) noexcept {
  const SeriesHold hold = Hold(owner, handle);
  StatSeries* series = hold.series();
  if (series == nullptr || index == nullptr) return 0.0;
  return GetValue(*series, *index);
}

int32_t StatCount(SeriesOwner* owner, const StatHandle* handle) noexcept {
  const SeriesHold hold = Hold(owner, handle);
  StatSeries* series = hold.series();
  return series == nullptr ? 0 : series->count;
}

StatHandle StatClear(SeriesOwner* owner, const StatHandle* handle) noexcept {
  const SeriesHold hold = Hold(owner, handle);
  StatSeries* series = hold.series();
  if (series == nullptr) return 0;
  ClearSeries(*series);
  return *handle;
}

StatHandle StatDuplicate(SeriesOwner* owner, const StatHandle* handle) noexcept {
  const SeriesHold hold = Hold(owner, handle);
  StatSeries* series = hold.series();
  if (series == nullptr) return 0;
  return Publish(owner, DuplicateSeries(*series, BudgetOf(owner)));
}

int32_t StatFree(SeriesOwner* owner, const StatHandle* handle) noexcept {
  if (handle != nullptr) DestroySeries(UnregisterSeries(*handle, owner));
  return 0;
}

// ---- Time stamps ----

int32_t StatAddTimeStamp(SeriesOwner* owner, const StatHandle* handle,
                         const StatTimeStamp* stamp) noexcept {
  if (stamp == nullptr) return 0;
  ArithmeticScope scope;
  const double days = TimeStampToDays(*stamp);
  return StatAdd(owner, handle, &days);
}

StatTimeStamp StatGetItemTimeStamp(SeriesOwner* owner, const StatHandle* handle,
                                   const int32_t* index) noexcept {
  ArithmeticScope scope;
  return DaysToTimeStamp(StatGetItem(owner, handle, index));
}

StatTimeStamp StatMeanTimeStamp(SeriesOwner* owner, const StatHandle* handle) noexcept {
  ArithmeticScope scope;
  return DaysToTimeStamp(StatMean(owner, handle));
}

StatTimeStamp StatMedianTimeStamp(SeriesOwner* owner, const StatHandle* handle) noexcept {
  ArithmeticScope scope;
  return DaysToTimeStamp(StatMedian(owner, handle));
}

// ---- Mean, extremes, sum and range ----

double StatMean(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::Mean>(owner, handle);
}

double StatSum(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::Sum>(owner, handle);
}

double StatMin(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::Minimum>(owner, handle);
}

double StatMax(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::Maximum>(owner, handle);
}

double StatRange(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::Range>(owner, handle);
}

// ---- Variance and standard deviation ----

double StatVariance(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::Variance>(owner, handle);
}

double StatStdDev(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::StdDev>(owner, handle);
}

double StatVarianceSel(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::VarianceSel>(owner, handle);
}

double StatStdDevSel(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::StdDevSel>(owner, handle);
}

// ---- Sorting and median ----

int32_t StatSort(SeriesOwner* owner, const StatHandle* handle) noexcept {
  const SeriesHold hold = Hold(owner, handle);
  StatSeries* series = hold.series();
  if (series == nullptr) return 0;
  ArithmeticScope scope;  // a host's denormals-are-zero would tie subnormals
  return SortSeries(*series);
}

double StatMedian(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::Median>(owner, handle);
}

// ---- Moments and skewness ----

double StatCentralMoment(SeriesOwner* owner, const StatHandle* handle,
                         const int32_t* order) noexcept {
  if (order == nullptr) return 0.0;
  ArithmeticScope scope;
  const SeriesHold hold = Hold(owner, handle);
  return RoundToDouble(qal::CentralMoment(hold.series(), *order));
}

double StatCommonMoment(SeriesOwner* owner, const StatHandle* handle,
                        const int32_t* order) noexcept {
  if (order == nullptr) return 0.0;
  ArithmeticScope scope;
  const SeriesHold hold = Hold(owner, handle);
  return RoundToDouble(qal::CommonMoment(hold.series(), *order));
}

double StatSkew(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::Skew>(owner, handle);
}

double StatSkewSel(SeriesOwner* owner, const StatHandle* handle) noexcept {
  return Compute<qal::SkewSel>(owner, handle);
}

// ---- Regression ----

StatHandle StatLS(SeriesOwner* owner, const StatHandle* x, const StatHandle* y,
                  const int32_t* degree) noexcept {
  // One series may stand for both: it is held once.
  const SeriesHold xHold = Hold(owner, x);
  const bool same = x != nullptr && y != nullptr && *x == *y;
  const SeriesHold yHold = Hold(owner, same ? nullptr : y);
  StatSeries* xs = xHold.series();
  StatSeries* ys = same ? xs : yHold.series();
  if (xs == nullptr || ys == nullptr || degree == nullptr) return 0;
  // The fit's work memory is charged for as long as it runs, at the most it may take. Its result
  // is made for the process and then charged to the owner's user as well.
  ByteBudget* budget = BudgetOf(owner);
  const uint64_t work = FitWorkBytes(*degree);
  if (!budget->Charge(work)) return 0;
  StatSeries* fit;
  {
    ArithmeticScope scope;
    fit = FitPolynomial(*xs, *ys, *degree);
  }
  budget->Refund(work);
  if (fit != nullptr && !MoveSeriesInto(*fit, *budget)) {
    DestroySeries(fit);
    return 0;
  }
  return Publish(owner, fit);
}

int32_t StatPoly(SeriesOwner* owner, const StatHandle* coefficients, const double* x) noexcept {
  const SeriesHold hold = Hold(owner, coefficients);
  StatSeries* series = hold.series();
  if (series == nullptr || x == nullptr) return 0;
  ArithmeticScope scope;
  return EvaluatePolynomial(*series, *x);
}

}  // namespace qal::calls
