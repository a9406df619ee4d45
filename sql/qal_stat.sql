/*
 * qal_stat: statistics over series of reals for SQL code.
 *
 * Declares the 29 external functions of the module qal_stat in the current database. Run it
 * once per database, e.g.
 *     isql-fb -user SYSDBA -i qal_stat.sql employee
 * The server loads the module from a folder that firebird.conf admits for external functions,
 * named by a line that replaces the active UdfAccess line (Debian ships UdfAccess = None,
 * which refuses every module; a second line below it changes nothing), e.g.
 *     UdfAccess = Restrict /usr/local/lib/qal_stat/UDF
 * Every module in a named folder is admitted: name a folder that holds only this one.
 *
 * How it works. SQL code creates a series with StatInit and keeps the integer handle it returns,
 * adds values with StatAdd (or time stamps with StatAddTimeStamp), asks for statistics, and
 * releases the series with StatFree. A series lives in the server process until StatFree
 * releases it or the server unloads the module (when the last attachment to the database
 * closes), or until the server holds 1,048,575 series and a new one takes the place of the one
 * unused longest. The legacy interface tells the library nothing about its caller: any
 * attachment that names a live handle reaches that series (handles are scrambled per load, which
 * makes them hard to guess, not private). Free every series you create, also when a statement
 * fails: end procedures with a WHEN ANY handler that frees and re-raises (examples/). A handle
 * that names no live series (0, freed, or any other integer) is answered with a neutral
 * result: 0, 0.0, or the time stamp 1858-11-17 00:00 (day 0).
 *
 * Every argument is declared with NULL: an SQL NULL reaches the library as an absent argument
 * and the call answers its neutral result and changes nothing; StatAdd(h, NULL) stores nothing,
 * as aggregates skip NULLs. Time-stamp results are allocated with the server's ib_util_malloc
 * and freed by the server (FREE_IT).
 *
 * A call holds the series it names while it runs. One attachment runs its statements one at a
 * time; when another attachment names the same series at that moment, its call answers the
 * neutral result and changes nothing instead of waiting; a StatFree at that moment kills the
 * handle at once and the series is freed when the running call ends.
 *
 * The server refuses a result that is not finite with an error (SQLSTATE 39000): an infinite
 * one (e.g. StatCentralMoment of order -1 when a deviation is 0) with "Floating point overflow
 * in result from UDF <NAME>", a NaN (e.g. the variance about a mean that overflowed) with
 * "Invalid floating point value returned by UDF <NAME>".
 */

/* ---- Series lifecycle and storage ---- */

/* StatInit() -> handle of a new empty series (room for 32 values before it grows); 0 if it
   cannot be allocated. */
DECLARE EXTERNAL FUNCTION StatInit
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatInit' MODULE_NAME 'qal_stat';

/* StatInitEx(capacity) -> handle of a new empty series with room for capacity values reserved,
   up to 65,536 (beyond that it grows as values arrive); 0 if it cannot be allocated. A capacity
   of 0 or less makes an empty series that grows on first use. */
DECLARE EXTERNAL FUNCTION StatInitEx
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatInitEx' MODULE_NAME 'qal_stat';

/* StatAdd(handle, value) -> index at which the value was stored (0 for the first one). The
   array doubles when full. NULL stores nothing and answers 0. */
DECLARE EXTERNAL FUNCTION StatAdd
  INTEGER NULL, DOUBLE PRECISION NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatAdd' MODULE_NAME 'qal_stat';

/* StatGetItem(handle, index) -> the value at index 0 .. count-1, in the order the values stand
   now (ascending once the series has been sorted, e.g. by StatMedian); 0.0 outside. */
DECLARE EXTERNAL FUNCTION StatGetItem
  INTEGER NULL, INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatGetItem' MODULE_NAME 'qal_stat';

/* StatCount(handle) -> number of values. */
DECLARE EXTERNAL FUNCTION StatCount
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatCount' MODULE_NAME 'qal_stat';

/* StatClear(handle) -> the same handle; removes every value and keeps the allocated room. */
DECLARE EXTERNAL FUNCTION StatClear
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatClear' MODULE_NAME 'qal_stat';

/* StatDuplicate(handle) -> handle of a new series holding a copy of the values; 0 on failure. */
DECLARE EXTERNAL FUNCTION StatDuplicate
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatDuplicate' MODULE_NAME 'qal_stat';

/* StatFree(handle) -> 0; releases the series. The handle is dead afterwards. */
DECLARE EXTERNAL FUNCTION StatFree
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatFree' MODULE_NAME 'qal_stat';

/* ---- Time stamps: a time stamp is stored as its day number plus the fraction of the day ---- */

/* StatAddTimeStamp(handle, ts) -> index at which the time stamp's day value was stored. NULL
   stores nothing and answers 0. */
DECLARE EXTERNAL FUNCTION StatAddTimeStamp
  INTEGER NULL, TIMESTAMP NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatAddTimeStamp' MODULE_NAME 'qal_stat';

/* StatGetItemTimeStamp(handle, index) -> the value at index read back as a time stamp (a time
   may come back one ten-thousandth of a second short). */
DECLARE EXTERNAL FUNCTION StatGetItemTimeStamp
  INTEGER NULL, INTEGER NULL
  RETURNS TIMESTAMP FREE_IT
  ENTRY_POINT '_StatGetItemTimeStamp' MODULE_NAME 'qal_stat';

/* StatMeanTimeStamp(handle) -> the mean as a time stamp, truncated to the tick (1/10000 s). */
DECLARE EXTERNAL FUNCTION StatMeanTimeStamp
  INTEGER NULL
  RETURNS TIMESTAMP FREE_IT
  ENTRY_POINT '_StatMeanTimeStamp' MODULE_NAME 'qal_stat';

/* StatMedianTimeStamp(handle) -> the median as a time stamp, truncated to the tick; sorts the
   series in place. The median of a single 10:00:00 is 09:59:59.9999: about half of all
   whole-second times come back one tick early. */
DECLARE EXTERNAL FUNCTION StatMedianTimeStamp
  INTEGER NULL
  RETURNS TIMESTAMP FREE_IT
  ENTRY_POINT '_StatMedianTimeStamp' MODULE_NAME 'qal_stat';

/* ---- Mean, extremes, sum and range (one pass, cached until the series changes) ---- */

/* StatMean(handle) -> arithmetic mean; 0.0 for no values. */
DECLARE EXTERNAL FUNCTION StatMean
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatMean' MODULE_NAME 'qal_stat';

/* StatSum(handle) -> mean times count. */
DECLARE EXTERNAL FUNCTION StatSum
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatSum' MODULE_NAME 'qal_stat';

/* StatMin(handle) -> smallest value; 0.0 for no values. */
DECLARE EXTERNAL FUNCTION StatMin
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatMin' MODULE_NAME 'qal_stat';

/* StatMax(handle) -> largest value; 0.0 for no values. */
DECLARE EXTERNAL FUNCTION StatMax
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatMax' MODULE_NAME 'qal_stat';

/* StatRange(handle) -> largest minus smallest value. */
DECLARE EXTERNAL FUNCTION StatRange
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatRange' MODULE_NAME 'qal_stat';

/* ---- Variance and standard deviation (sum of squares cached until the series changes) ---- */

/* StatVariance(handle) -> population variance (divisor n); 0.0 for no values. */
DECLARE EXTERNAL FUNCTION StatVariance
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatVariance' MODULE_NAME 'qal_stat';

/* StatStdDev(handle) -> population standard deviation. */
DECLARE EXTERNAL FUNCTION StatStdDev
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatStdDev' MODULE_NAME 'qal_stat';

/* StatVarianceSel(handle) -> sample variance (divisor n - 1); 0.0 for fewer than two values. */
DECLARE EXTERNAL FUNCTION StatVarianceSel
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatVarianceSel' MODULE_NAME 'qal_stat';

/* StatStdDevSel(handle) -> sample standard deviation; 0.0 for fewer than two values. */
DECLARE EXTERNAL FUNCTION StatStdDevSel
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatStdDevSel' MODULE_NAME 'qal_stat';

/* ---- Sorting and median ---- */

/* StatSort(handle) -> count; sorts the values ascending in place. */
DECLARE EXTERNAL FUNCTION StatSort
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatSort' MODULE_NAME 'qal_stat';

/* StatMedian(handle) -> median (mean of the two middle values for an even count); sorts the
   series in place first. */
DECLARE EXTERNAL FUNCTION StatMedian
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatMedian' MODULE_NAME 'qal_stat';

/* ---- Moments and skewness ---- */

/* StatCentralMoment(handle, k) -> mean of (value - mean)^k, any integer k; 1.0 for k = 0. */
DECLARE EXTERNAL FUNCTION StatCentralMoment
  INTEGER NULL, INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatCentralMoment' MODULE_NAME 'qal_stat';

/* StatCommonMoment(handle, k) -> mean of value^k, any integer k; 1.0 for k = 0. */
DECLARE EXTERNAL FUNCTION StatCommonMoment
  INTEGER NULL, INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatCommonMoment' MODULE_NAME 'qal_stat';

/* StatSkew(handle) -> population skewness; 0.0 where the variance is 0. */
DECLARE EXTERNAL FUNCTION StatSkew
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatSkew' MODULE_NAME 'qal_stat';

/* StatSkewSel(handle) -> sample skewness; 0.0 for fewer than three values. */
DECLARE EXTERNAL FUNCTION StatSkewSel
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatSkewSel' MODULE_NAME 'qal_stat';

/* ---- Regression ---- */

/* StatLS(x, y, degree) -> handle of a new series of degree + 1 least-squares coefficients
   (value i belongs to x^i; read them with StatGetItem, free it with StatFree), fitted to the
   pairs (x_k, y_k) of two series of equal length; 0 for missing, unequal or singular input
   and for a degree above 64. It costs about N (3 degree + 2) powers for N pairs, and a running
   call cannot be cancelled. */
DECLARE EXTERNAL FUNCTION StatLS
  INTEGER NULL, INTEGER NULL, INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatLS' MODULE_NAME 'qal_stat';

/* StatPoly(coefficients, x) -> the polynomial whose coefficients are the series' values, at x,
   truncated toward zero to an integer (as its low 32 bits): 22.37 gives 22. 0 for NaN or
   infinite values. For the value as a DOUBLE PRECISION, evaluate the coefficients (StatGetItem)
   in SQL: examples/series_summary.sql, poly_value. */
DECLARE EXTERNAL FUNCTION StatPoly
  INTEGER NULL, DOUBLE PRECISION NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatPoly' MODULE_NAME 'qal_stat';

COMMIT;
