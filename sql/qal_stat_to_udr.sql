/*
 * Moves a database from the legacy module qal_stat to the UDR module qal_stat_udr in place:
 *     isql-fb -user SYSDBA -i qal_stat_to_udr.sql localhost:/path/to/database.fdb
 *
 * Each of the 29 external functions that qal_stat.sql declared becomes the UDR module's
 * function of the same name (ALTER FUNCTION ... ENGINE UDR), with the declaration that
 * qal_stat_udr.sql makes, and the UDR module's report StatUsage is declared beside them (unless
 * it is). Stored procedures, triggers and views that use the functions stay as
 * they are and call the UDR module from then on; privileges granted on the functions stay.
 * Install the UDR module first (cmake --install puts it into the UDR engine's folder).
 *
 * All 29 change in one transaction, committed at the end; if any statement fails (e.g. a
 * function is not declared), isql stops with exit status 1 and nothing changes. Run it while no
 * one uses the functions: a series lives in the module that made it, so a handle made by the
 * legacy module before the switch names nothing in the UDR module after it.
 *
 * qal_stat_to_legacy.sql moves the other way.
 */
SET BAIL ON;
SET AUTODDL OFF;

ALTER FUNCTION StatInit() RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatInit' ENGINE UDR;

ALTER FUNCTION StatInitEx(
  Capacity INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatInitEx' ENGINE UDR;

ALTER FUNCTION StatAdd(
  Handle INTEGER,
  Val DOUBLE PRECISION
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatAdd' ENGINE UDR;

ALTER FUNCTION StatGetItem(
  Handle INTEGER,
  ItemIndex INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatGetItem' ENGINE UDR;

ALTER FUNCTION StatCount(
  Handle INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatCount' ENGINE UDR;

ALTER FUNCTION StatClear(
  Handle INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatClear' ENGINE UDR;

ALTER FUNCTION StatDuplicate(
  Handle INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatDuplicate' ENGINE UDR;

ALTER FUNCTION StatFree(
  Handle INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatFree' ENGINE UDR;

ALTER FUNCTION StatAddTimeStamp(
  Handle INTEGER,
  Stamp TIMESTAMP
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatAddTimeStamp' ENGINE UDR;

ALTER FUNCTION StatGetItemTimeStamp(
  Handle INTEGER,
  ItemIndex INTEGER
) RETURNS TIMESTAMP
  EXTERNAL NAME 'qal_stat_udr!StatGetItemTimeStamp' ENGINE UDR;

ALTER FUNCTION StatMeanTimeStamp(
  Handle INTEGER
) RETURNS TIMESTAMP
  EXTERNAL NAME 'qal_stat_udr!StatMeanTimeStamp' ENGINE UDR;

ALTER FUNCTION StatMedianTimeStamp(
  Handle INTEGER
) RETURNS TIMESTAMP
  EXTERNAL NAME 'qal_stat_udr!StatMedianTimeStamp' ENGINE UDR;

ALTER FUNCTION StatMean(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatMean' ENGINE UDR;

ALTER FUNCTION StatSum(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatSum' ENGINE UDR;

ALTER FUNCTION StatMin(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatMin' ENGINE UDR;

ALTER FUNCTION StatMax(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatMax' ENGINE UDR;

ALTER FUNCTION StatRange(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatRange' ENGINE UDR;

ALTER FUNCTION StatVariance(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatVariance' ENGINE UDR;

ALTER FUNCTION StatStdDev(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatStdDev' ENGINE UDR;

ALTER FUNCTION StatVarianceSel(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatVarianceSel' ENGINE UDR;

ALTER FUNCTION StatStdDevSel(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatStdDevSel' ENGINE UDR;

ALTER FUNCTION StatSort(
  Handle INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatSort' ENGINE UDR;

ALTER FUNCTION StatMedian(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatMedian' ENGINE UDR;

ALTER FUNCTION StatCentralMoment(
  Handle INTEGER,
  MomentOrder INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatCentralMoment' ENGINE UDR;

ALTER FUNCTION StatCommonMoment(
  Handle INTEGER,
  MomentOrder INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatCommonMoment' ENGINE UDR;

ALTER FUNCTION StatSkew(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatSkew' ENGINE UDR;

ALTER FUNCTION StatSkewSel(
  Handle INTEGER
) RETURNS DOUBLE PRECISION
  EXTERNAL NAME 'qal_stat_udr!StatSkewSel' ENGINE UDR;

ALTER FUNCTION StatLS(
  XHandle INTEGER,
  YHandle INTEGER,
  Degree INTEGER
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatLS' ENGINE UDR;

ALTER FUNCTION StatPoly(
  Coefficients INTEGER,
  X DOUBLE PRECISION
) RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr!StatPoly' ENGINE UDR;

SET TERM ^;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'STATUSAGE')) THEN
    EXECUTE STATEMENT 'CREATE PROCEDURE StatUsage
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
  EXTERNAL NAME ''qal_stat_udr!StatUsage'' ENGINE UDR';
END^
SET TERM ;^

COMMIT;
