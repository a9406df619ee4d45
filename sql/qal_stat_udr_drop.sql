/*
 * Removes the 29 functions that qal_stat_udr.sql declares, all of them or none, and the
 * report StatUsage with them (a database declared before the report existed has none).
 *     isql-fb -user SYSDBA -i qal_stat_udr_drop.sql localhost:/path/to/database.fdb
 *
 * When stored procedures, triggers, views or other routines use any of the functions, the
 * script lists them (from RDB$DEPENDENCIES: the object, its kind, the function it uses), drops
 * nothing and stops with an error, so isql exits 1. Drop or alter those objects first, then run
 * the script again. It also refuses, dropping nothing, when a function of one of these names is
 * not one of the UDR module's (e.g. a legacy external function, which qal_stat_drop.sql removes).
 *
 * It refuses as well when only some of the 29 are declared (as an older drop script could
 * leave them): run qal_stat_udr.sql first without -bail, which declares the missing ones and
 * reports the others as existing, then this script.
 *
 * Every drop happens in one transaction that is committed at the end: an error anywhere leaves
 * every function declared. Privileges on the functions go with them; the role QAL_STAT_USER
 * (qal_stat_grant.sql) stays until you DROP ROLE QAL_STAT_USER.
 */
SET BAIL ON;
SET AUTODDL OFF;
SET TERM ^;

EXECUTE BLOCK RETURNS (used_by VARCHAR(63), kind VARCHAR(20), uses_function VARCHAR(63))
AS
  -- Catalogue names are upper case; the list compares without regard to case.
  DECLARE FUNCTION is_qal_stat_name (name VARCHAR(63) CHARACTER SET UTF8 COLLATE UNICODE_CI)
    RETURNS BOOLEAN AS
  BEGIN
    RETURN TRIM(name) IN ('StatInit', 'StatInitEx', 'StatAdd', 'StatGetItem', 'StatCount',
      'StatClear', 'StatDuplicate', 'StatFree', 'StatAddTimeStamp', 'StatGetItemTimeStamp',
      'StatMeanTimeStamp', 'StatMedianTimeStamp', 'StatMean', 'StatSum', 'StatMin', 'StatMax',
      'StatRange', 'StatVariance', 'StatStdDev', 'StatVarianceSel', 'StatStdDevSel', 'StatSort',
      'StatMedian', 'StatCentralMoment', 'StatCommonMoment', 'StatSkew', 'StatSkewSel',
      'StatLS', 'StatPoly');
  END
  -- Stops the script with the reason as the error's text: isql shows the string that failed
  -- to convert (PSQL raises no message of its own without a declared exception). A reason
  -- stays under 100 characters, which the conversion takes whole.
  DECLARE PROCEDURE refuse (reason VARCHAR(100)) AS
    DECLARE never DATE;
  BEGIN
    never = CAST(reason AS DATE);
  END
  DECLARE dependents INTEGER = 0;
  DECLARE declared INTEGER;
BEGIN
  SELECT COUNT(*) FROM RDB$FUNCTIONS
    WHERE RDB$PACKAGE_NAME IS NULL AND is_qal_stat_name(RDB$FUNCTION_NAME) INTO declared;
  IF (declared = 0) THEN
    EXECUTE PROCEDURE refuse('qal_stat: none of the 29 functions is declared; nothing to drop');
  IF (declared <> 29) THEN
    EXECUTE PROCEDURE refuse('qal_stat: ' || declared || ' of the 29 functions are declared '
      || '(run qal_stat_udr.sql first); nothing was dropped');
  IF (EXISTS (SELECT 1 FROM RDB$FUNCTIONS
              WHERE RDB$PACKAGE_NAME IS NULL AND is_qal_stat_name(RDB$FUNCTION_NAME)
                AND (RDB$ENGINE_NAME IS DISTINCT FROM 'UDR'
                     OR RDB$ENTRYPOINT NOT STARTING WITH 'qal_stat_udr!'))) THEN
    EXECUTE PROCEDURE refuse('qal_stat: these are not the UDR module''s functions; '
      || 'nothing was dropped');

  FOR SELECT TRIM(d.RDB$DEPENDENT_NAME),
        CASE d.RDB$DEPENDENT_TYPE
          WHEN 0 THEN 'table' WHEN 1 THEN 'view' WHEN 2 THEN 'trigger'
          WHEN 3 THEN 'computed column' WHEN 5 THEN 'procedure' WHEN 6 THEN 'index'
          WHEN 15 THEN 'function' WHEN 18 THEN 'package' WHEN 19 THEN 'package body'
          ELSE 'object type ' || d.RDB$DEPENDENT_TYPE
        END,
        TRIM(d.RDB$DEPENDED_ON_NAME)
      FROM RDB$DEPENDENCIES d
      WHERE d.RDB$DEPENDED_ON_TYPE = 15 AND is_qal_stat_name(d.RDB$DEPENDED_ON_NAME)
      ORDER BY 1, 3
      INTO :used_by, :kind, :uses_function DO
  BEGIN
    dependents = dependents + 1;
    SUSPEND;
  END
  IF (dependents > 0) THEN
    EXECUTE PROCEDURE refuse('qal_stat: the objects listed above use these functions; '
      || 'nothing was dropped');
END^

SET TERM ;^

SET TERM ^;
EXECUTE BLOCK AS
BEGIN
  IF (EXISTS (SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'STATUSAGE'
              AND RDB$PACKAGE_NAME IS NULL AND RDB$ENGINE_NAME = 'UDR'
              AND RDB$ENTRYPOINT STARTING WITH 'qal_stat_udr!')) THEN
    EXECUTE STATEMENT 'DROP PROCEDURE StatUsage';
END^
SET TERM ;^

DROP FUNCTION StatInit;
DROP FUNCTION StatInitEx;
DROP FUNCTION StatAdd;
DROP FUNCTION StatGetItem;
DROP FUNCTION StatCount;
DROP FUNCTION StatClear;
DROP FUNCTION StatDuplicate;
DROP FUNCTION StatFree;
DROP FUNCTION StatAddTimeStamp;
DROP FUNCTION StatGetItemTimeStamp;
DROP FUNCTION StatMeanTimeStamp;
DROP FUNCTION StatMedianTimeStamp;
DROP FUNCTION StatMean;
DROP FUNCTION StatSum;
DROP FUNCTION StatMin;
DROP FUNCTION StatMax;
DROP FUNCTION StatRange;
DROP FUNCTION StatVariance;
DROP FUNCTION StatStdDev;
DROP FUNCTION StatVarianceSel;
DROP FUNCTION StatStdDevSel;
DROP FUNCTION StatSort;
DROP FUNCTION StatMedian;
DROP FUNCTION StatCentralMoment;
DROP FUNCTION StatCommonMoment;
DROP FUNCTION StatSkew;
DROP FUNCTION StatSkewSel;
DROP FUNCTION StatLS;
DROP FUNCTION StatPoly;

COMMIT;
