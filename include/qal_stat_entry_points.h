/*
 * The 29 entry points of qal_stat, once, in the byte order of their exported names (which is
 * also their ordinal order on Windows): QAL_STAT_ENTRY_POINTS(X) expands X(Name, Result,
 * (Arguments)) for each, where Result and each argument is one of the four kinds of SQL value
 * that cross the boundary:
 *
 *   Handle     a series handle, INTEGER in SQL, StatHandle in C
 *   Integer    INTEGER, int32_t
 *   Real       DOUBLE PRECISION, double
 *   TimeStamp  TIMESTAMP, StatTimeStamp (a result comes back as a fresh record)
 *
 * The C API table of the tests, the UDR module's list of routines, the benchmarks' view of the
 * module and the UDR test's signatures are expanded from this list; the export map, the .def file,
 * the SQL declaration scripts and tests/abi/exports.txt are written out for their readers and a
 * test holds each of them to this list. The C declarations themselves are in qal_stat.h.
 */
#ifndef QAL_STAT_ENTRY_POINTS_H
#define QAL_STAT_ENTRY_POINTS_H

#define QAL_STAT_ENTRY_POINTS(X)                        \
  X(StatAdd, Integer, (Handle, Real))                   \
  X(StatAddTimeStamp, Integer, (Handle, TimeStamp))     \
  X(StatCentralMoment, Real, (Handle, Integer))         \
  X(StatClear, Handle, (Handle))                        \
  X(StatCommonMoment, Real, (Handle, Integer))          \
  X(StatCount, Integer, (Handle))                       \
  X(StatDuplicate, Handle, (Handle))                    \
  X(StatFree, Integer, (Handle))                        \
  X(StatGetItem, Real, (Handle, Integer))               \
  X(StatGetItemTimeStamp, TimeStamp, (Handle, Integer)) \
  X(StatInit, Handle, ())                               \
  X(StatInitEx, Handle, (Integer))                      \
  X(StatLS, Handle, (Handle, Handle, Integer))          \
  X(StatMax, Real, (Handle))                            \
  X(StatMean, Real, (Handle))                           \
  X(StatMeanTimeStamp, TimeStamp, (Handle))             \
  X(StatMedian, Real, (Handle))                         \
  X(StatMedianTimeStamp, TimeStamp, (Handle))           \
  X(StatMin, Real, (Handle))                            \
  X(StatPoly, Integer, (Handle, Real))                  \
  X(StatRange, Real, (Handle))                          \
  X(StatSkew, Real, (Handle))                           \
  X(StatSkewSel, Real, (Handle))                        \
  X(StatSort, Integer, (Handle))                        \
  X(StatStdDev, Real, (Handle))                         \
  X(StatStdDevSel, Real, (Handle))                      \
  X(StatSum, Real, (Handle))                            \
  X(StatVariance, Real, (Handle))                       \
  X(StatVarianceSel, Real, (Handle))

/* Removes the parentheses around an argument list: QAL_STAT_ARGUMENTS (Handle, Real) is
 * Handle, Real. */
#define QAL_STAT_ARGUMENTS(...) __VA_ARGS__

#endif /* QAL_STAT_ENTRY_POINTS_H */
