// The 29 operations of the boundary, made for one caller identity: `owner` is the SeriesOwner
// whose series the call may name and to whom the series it makes belong (nullptr: the series
// without owner, as the legacy module, which knows no caller, makes them). Each takes its
// arguments by address (a null address counts as absent, R2) and answers as its exported entry
// point does; the exported entry points are these with no owner. The time-stamp results are
// returned by value here, for a host that takes the value itself.
#ifndef QAL_BOUNDARY_CALLS_H
#define QAL_BOUNDARY_CALLS_H

#include <cstdint>

#include "boundary/handle_table.h"
#include "qal_stat.h"

namespace qal::calls {

StatHandle Init(SeriesOwner* owner) noexcept;
StatHandle InitEx(SeriesOwner* owner, const int32_t* capacity) noexcept;
int32_t Add(SeriesOwner* owner, const StatHandle* handle, const double* value) noexcept;
double GetItem(SeriesOwner* owner, const StatHandle* handle, const int32_t* index) noexcept;
int32_t Count(SeriesOwner* owner, const StatHandle* handle) noexcept;
StatHandle Clear(SeriesOwner* owner, const StatHandle* handle) noexcept;
StatHandle Duplicate(SeriesOwner* owner, const StatHandle* handle) noexcept;
int32_t Free(SeriesOwner* owner, const StatHandle* handle) noexcept;

int32_t AddTimeStamp(SeriesOwner* owner, const StatHandle* handle,
                     const StatTimeStamp* stamp) noexcept;
StatTimeStamp GetItemTimeStamp(SeriesOwner* owner, const StatHandle* handle,
                               const int32_t* index) noexcept;
StatTimeStamp MeanTimeStamp(SeriesOwner* owner, const StatHandle* handle) noexcept;
StatTimeStamp MedianTimeStamp(SeriesOwner* owner, const StatHandle* handle) noexcept;

double Mean(SeriesOwner* owner, const StatHandle* handle) noexcept;
double Sum(SeriesOwner* owner, const StatHandle* handle) noexcept;
double Min(SeriesOwner* owner, const StatHandle* handle) noexcept;
double Max(SeriesOwner* owner, const StatHandle* handle) noexcept;
double Range(SeriesOwner* owner, const StatHandle* handle) noexcept;

double Variance(SeriesOwner* owner, const StatHandle* handle) noexcept;
double StdDev(SeriesOwner* owner, const StatHandle* handle) noexcept;
double VarianceSel(SeriesOwner* owner, const StatHandle* handle) noexcept;
double StdDevSel(SeriesOwner* owner, const StatHandle* handle) noexcept;

int32_t Sort(SeriesOwner* owner, const StatHandle* handle) noexcept;
double Median(SeriesOwner* owner, const StatHandle* handle) noexcept;

double CentralMoment(SeriesOwner* owner, const StatHandle* handle, const int32_t* order) noexcept;
double CommonMoment(SeriesOwner* owner, const StatHandle* handle, const int32_t* order) noexcept;
double Skew(SeriesOwner* owner, const StatHandle* handle) noexcept;
double SkewSel(SeriesOwner* owner, const StatHandle* handle) noexcept;

StatHandle LS(SeriesOwner* owner, const StatHandle* x, const StatHandle* y,
              const int32_t* degree) noexcept;
int32_t Poly(SeriesOwner* owner, const StatHandle* coefficients, const double* x) noexcept;

}  // namespace qal::calls

#endif
