/*
 * qal_stat: statistics over series of reals for SQL code.
 *
 * Declares the 29 functions of the UDR module qal_stat_udr in the current database, and its
 * report StatUsage. Run it once per database, e.g.
 *     isql-fb -user SYSDBA -i qal_stat_udr.sql employee
 * The server's UDR engine loads qal_stat_udr.so from the folders that plugins.conf names for it
 * (Debian: /usr/lib/x86_64-linux-gnu/firebird/3.0/plugins/udr, where cmake --install puts it);
 * no UdfAccess setting is involved.
 *
 * These are the same functions, under the same names and with the same results to the bit, as
 * the external functions that qal_stat.sql declares from the module qal_stat; declare one set
 * or the other in a database, not both. UDR calls cost the server several times less than
 * external-function calls.
 *
 * How it works. SQL code creates a series with StatInit and keeps the integer handle it returns,
 * adds values with StatAdd (or time stamps with StatAddTimeStamp), asks for statistics, and
 * releases the series with StatFree. A series belongs to the attachment (connection) that
 * made it: another attachment's calls answer its handle as a dead one, and whatever an
 * attachment has not freed is freed when it ends (a disconnect, a killed client, a deleted
 * MON$ATTACHMENTS row, a server shutdown). Still free every series you create, also when a
 * statement fails (a WHEN ANY handler that frees and re-raises: examples/), or a long-lived
 * connection keeps them. A handle that names no live series (0, freed, or any other integer)
 * is answered with a neutral result: 0, 0.0, or the time stamp 1858-11-17 00:00 (day 0). The
 * two modules keep their series apart: a handle from one means nothing to the other.
 *
 * An SQL NULL argument is absent: the call answers its neutral result and changes nothing;
 * StatAdd(h, NULL) stores nothing, as aggregates skip NULLs. Results are never NULL. Time
 * stamps are returned by value. A result that is not finite is answered as it is: Infinity or
 * NaN (the legacy module's server refuses it with an error).
 *
 */

/* ---- Series lifecycle and storage ---- */

/* StatInit() -> handle of a new empty series (room for 32 values before it grows); 0 if it
   cannot be allocated. */
CREATE FUNCTION StatInit() RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatInit' ENGINE UDR;

/* StatInitEx(capacity) -> handle of a new empty series with room for capacity values reserved,
   up to 65,536 (beyond that it grows as values arrive); 0 if it cannot be allocated. A capacity
   of 0 or less makes an empty series that grows on first use. */
CREATE FUNCTION StatInitEx(
  Capacity INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatInitEx' ENGINE UDR;

/* StatAdd(handle, value) -> index at which the value was stored (0 for the first one). The
   array doubles when full. NULL stores nothing and answers 0. */
CREATE FUNCTION StatAdd(
  Handle INTEGER,
  Val DOUBLE PRECISION
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatAdd' ENGINE UDR;

/* StatGetItem(handle, index) -> the value at index 0 .. count-1, in the order the values stand
   now (ascending once the series has been sorted, e.g. by StatMedian); 0.0 outside. */
CREATE FUNCTION StatGetItem(
  Handle INTEGER,
  ItemIndex INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatGetItem' ENGINE UDR;

/* StatCount(handle) -> number of values. */
CREATE FUNCTION StatCount(
  Handle INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatCount' ENGINE UDR;

/* StatClear(handle) -> the same handle; removes every value and keeps the allocated room. */
CREATE FUNCTION StatClear(
  Handle INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatClear' ENGINE UDR;

/* StatDuplicate(handle) -> handle of a new series holding a copy of the values; 0 on failure. */
CREATE FUNCTION StatDuplicate(
  Handle INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatDuplicate' ENGINE UDR;

/* StatFree(handle) -> 0; releases the series. The handle is dead afterwards. */
CREATE FUNCTION StatFree(
  Handle INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatFree' ENGINE UDR;

/* ---- Time stamps: a time stamp is stored as its day number plus the fraction of the day ---- */

/* StatAddTimeStamp(handle, ts) -> index at which the time stamp's day value was stored. NULL
   stores nothing and answers 0. */
CREATE FUNCTION StatAddTimeStamp(
  Handle INTEGER,
  Stamp TIMESTAMP
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatAddTimeStamp' ENGINE UDR;

/* StatGetItemTimeStamp(handle, index) -> the value at index read back as a time stamp (a time
   may come back one ten-thousandth of a second short). */
CREATE FUNCTION StatGetItemTimeStamp(
  Handle INTEGER,
  ItemIndex INTEGER
) RETURNS TIMESTAMP
  EXTERNAL NAME 'qal_stat_udr!StatGetItemTimeStamp' ENGINE UDR;

/* StatMeanTimeStamp(handle) -> the mean as a time stamp, truncated to the tick (1/10000 s). */
CREATE FUNCTION StatMeanTimeStamp(
  Handle INTEGER
) RETURNS TIMESTAMP
  EXTERNAL NAME 'qal_stat_udr!StatMeanTimeStamp' ENGINE UDR;

/* StatMedianTimeStamp(handle) -> the median as a time stamp, truncated to the tick; sorts the
   series in place. The median of a single 10:00:00 is 09:59:59.9999: about half of all
   whole-second times come back one tick early. */
CREATE FUNCTION StatMedianTimeStamp(
  Handle INTEGER
) RETURNS TIMESTAMP
  EXTERNAL NAME 'qal_stat_udr!StatMedianTimeStamp' ENGINE UDR;

/* ---- Mean, extremes, sum and range (one pass, cached until the series changes) ---- */

/* StatMean(handle) -> arithmetic mean; 0.0 for no values. */
CREATE FUNCTION StatMean(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatMean' ENGINE UDR;

/* StatSum(handle) -> mean times count. */
CREATE FUNCTION StatSum(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatSum' ENGINE UDR;

/* StatMin(handle) -> smallest value; 0.0 for no values. */
CREATE FUNCTION StatMin(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatMin' ENGINE UDR;

/* StatMax(handle) -> largest value; 0.0 for no values. */
CREATE FUNCTION StatMax(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatMax' ENGINE UDR;

/* StatRange(handle) -> largest minus smallest value. */
CREATE FUNCTION StatRange(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatRange' ENGINE UDR;

/* ---- Variance and standard deviation (sum of squares cached until the series changes) ---- */

/* StatVariance(handle) -> population variance (divisor n); 0.0 for no values. */
CREATE FUNCTION StatVariance(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatVariance' ENGINE UDR;

/* StatStdDev(handle) -> population standard deviation. */
CREATE FUNCTION StatStdDev(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatStdDev' ENGINE UDR;

/* StatVarianceSel(handle) -> sample variance (divisor n - 1); 0.0 for fewer than two values. */
CREATE FUNCTION StatVarianceSel(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatVarianceSel' ENGINE UDR;

/* StatStdDevSel(handle) -> sample standard deviation; 0.0 for fewer than two values. */
CREATE FUNCTION StatStdDevSel(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatStdDevSel' ENGINE UDR;

/* ---- Sorting and median ---- */

/* StatSort(handle) -> count; sorts the values ascending in place. */
CREATE FUNCTION StatSort(
  Handle INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatSort' ENGINE UDR;

/* StatMedian(handle) -> median (mean of the two middle values for an even count); sorts the
   series in place first. */
CREATE FUNCTION StatMedian(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatMedian' ENGINE UDR;

/* ---- Moments and skewness ---- */

/* StatCentralMoment(handle, k) -> mean of (value - mean)^k, any integer k; 1.0 for k = 0. */
CREATE FUNCTION StatCentralMoment(
  Handle INTEGER,
  MomentOrder INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatCentralMoment' ENGINE UDR;

/* StatCommonMoment(handle, k) -> mean of value^k, any integer k; 1.0 for k = 0. */
CREATE FUNCTION StatCommonMoment(
  Handle INTEGER,
  MomentOrder INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatCommonMoment' ENGINE UDR;

/* StatSkew(handle) -> population skewness; 0.0 where the variance is 0. */
CREATE FUNCTION StatSkew(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatSkew' ENGINE UDR;

/* StatSkewSel(handle) -> sample skewness; 0.0 for fewer than three values. */
CREATE FUNCTION StatSkewSel(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatSkewSel' ENGINE UDR;

/* ---- Regression ---- */

/* StatLS(x, y, degree) -> handle of a new series of degree + 1 least-squares coefficients
   (value i belongs to x^i; read them with StatGetItem, free it with StatFree), fitted to the
   pairs (x_k, y_k) of two series of equal length; 0 for missing, unequal or singular input
   and for a degree above 64. It costs about N (3 degree + 2) powers for N pairs, and a running
   call cannot be cancelled. */
CREATE FUNCTION StatLS(
  XHandle INTEGER,
  YHandle INTEGER,
  Degree INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatLS' ENGINE UDR;

/* StatPoly(coefficients, x) -> the polynomial whose coefficients are the series' values, at x,
   truncated toward zero to an integer (as its low 32 bits): 22.37 gives 22. 0 for NaN or
   infinite values. For the value as a DOUBLE PRECISION, evaluate the coefficients (StatGetItem)
   in SQL: examples/series_summary.sql, poly_value. */
CREATE FUNCTION StatPoly(
  Coefficients INTEGER,
  X DOUBLE PRECISION
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatPoly' ENGINE UDR;

/* ---- What the module holds ---- */

/* SELECT * FROM StatUsage -> a row per user of the server (across all databases that use the
   module): its attachments, live series, values held, bytes the values take (8 each), bytes
   reserved (each series' record and array at its reserved size, and a running fit's work
   memory) and its budgets of series and bytes; and a row for the whole process, with USER_NAME
   NULL. A caller sees its own row; SYSDBA, or a caller with the role RDB$ADMIN in use, sees
   every row and the process's. The budgets come from the file qal_stat_udr.conf beside the
   module (docs/administration.md). */
CREATE PROCEDURE StatUsage
RETURNS (
  USER_NAME VARCHAR(63) CHARACTER SET UTF8,
  ATTACHMENTS INTEGER,
  LIVE_SERIES INTEGER,
  VALUES_HELD BIGINT,
  BYTES_HELD BIGINT,
  BYTES_RESERVED BIGINT,
  SERIES_BUDGET INTEGER,
  BYTES_BUDGET BIGINT
)
  EXTERNAL NAME 'qal_stat_udr!StatUsage' ENGINE UDR;

COMMIT;
