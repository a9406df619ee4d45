// The 29 operations of the boundary, under the names of their entry points, made for one caller
// identity: `owner` is the SeriesOwner whose series the call may name and to whom the series it
// makes belong (nullptr: the series without owner, as the legacy module, which knows no caller,
// makes them). Each takes its arguments by address (a null address counts as absent, R2) and
// answers as its exported entry point does; the exported entry points are these with no owner.
// The time-stamp results are returned by value here, for a host that takes the value itself.
#ifndef QAL_BOUNDARY_CALLS_H
#define QAL_BOUNDARY_CALLS_H

#include <cstdint>

#include "boundary/handle_table.h"
#include "qal_stat.h"

namespace qal::calls {

StatHandle StatInit(SeriesOwner* owner) noexcept;
StatHandle StatInitEx(SeriesOwner* owner, const int32_t* capacity) noexcept;
int32_t StatAdd(SeriesOwner* owner, const StatHandle* handle, const double* value) noexcept;
double StatGetItem(SeriesOwner* owner, const StatHandle* handle, const int32_t* index) noexcept;
int32_t StatCount(SeriesOwner* owner, const StatHandle* handle) noexcept;
StatHandle StatClear(SeriesOwner* owner, const StatHandle* handle) noexcept;
StatHandle StatDuplicate(SeriesOwner* owner, const StatHandle* handle) noexcept;
int32_t StatFree(SeriesOwner* owner, const StatHandle* handle) noexcept;

int32_t StatAddTimeStamp(SeriesOwner* owner, const StatHandle* handle,
                         const StatTimeStamp* stamp) noexcept;
StatTimeStamp StatGetItemTimeStamp(SeriesOwner* owner, const StatHandle* handle,
                                   const int32_t* index) noexcept;
StatTimeStamp StatMeanTimeStamp(SeriesOwner* owner, const StatHandle* handle) noexcept;
StatTimeStamp StatMedianTimeStamp(SeriesOwner* owner, const StatHandle* handle) noexcept;

double StatMean(SeriesOwner* owner, const StatHandle* handle) noexcept;
double StatSum(SeriesOwner* owner, const StatHandle* handle) noexcept;
double StatMin(SeriesOwner* owner, const StatHandle* handle) noexcept;
double StatMax(SeriesOwner* owner, const StatHandle* handle) noexcept;
double StatRange(SeriesOwner* owner, const StatHandle* handle) noexcept;

double StatVariance(SeriesOwner* owner, const StatHandle* handle) noexcept;
double StatStdDev(SeriesOwner* owner, const StatHandle* handle) noexcept;
double StatVarianceSel(SeriesOwner* owner, const StatHandle* handle) noexcept;
double StatStdDevSel(SeriesOwner* owner, const StatHandle* handle) noexcept;

int32_t StatSort(SeriesOwner* owner, const StatHandle* handle) noexcept;
double StatMedian(SeriesOwner* owner, const StatHandle* handle) noexcept;

double StatCentralMoment(SeriesOwner* owner, const StatHandle* handle,
                         const int32_t* order) noexcept;
double StatCommonMoment(SeriesOwner* owner, const StatHandle* handle,
                        const int32_t* order) noexcept;
double StatSkew(SeriesOwner* owner, const StatHandle* handle) noexcept;
double StatSkewSel(SeriesOwner* owner, const StatHandle* handle) noexcept;

StatHandle StatLS(SeriesOwner* owner, const StatHandle* x, const StatHandle* y,
                  const int32_t* degree) noexcept;
int32_t StatPoly(SeriesOwner* owner, const StatHandle* coefficients, const double* x) noexcept;

}  // namespace qal::calls

#endif
