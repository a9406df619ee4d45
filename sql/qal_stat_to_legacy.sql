/*
 * Moves a database from the UDR module qal_stat_udr back to the legacy module qal_stat:
 *     isql-fb -user SYSDBA -i qal_stat_to_legacy.sql localhost:/path/to/database.fdb
 *
 * Firebird has no statement that turns a routine back into a legacy external function (ALTER
 * EXTERNAL FUNCTION changes only legacy ones), so the script drops the 29 functions and
 * declares them again as qal_stat.sql does; the UDR module's report StatUsage, which the legacy
 * module has no counterpart of, is dropped with them. The server refuses to drop a function that a
 * stored procedure, trigger or view uses: when any object uses them, the script lists those
 * objects (from RDB$DEPENDENCIES), changes nothing and stops with an error (isql exits 1). Save
 * their definitions (isql-fb -x extracts them), drop them, run the script, then create them
 * again; dropping a routine takes the grants on it and to it along, so save those too and run
 * them again afterwards (isql-fb -x prints them as GRANT lines with the definitions). The
 * grants on the 29 functions themselves (to the role QAL_STAT_USER, users, PUBLIC, other
 * routines) are kept: the script reads them before the drop and grants them again, as the user
 * running it, after the declarations. The legacy module needs the UdfAccess line in
 * firebird.conf.
 *
 * Every change happens in one transaction, committed at the end: an error anywhere leaves the
 * UDR module's functions as they were, with their grants.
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
  DECLARE grants INTEGER = 0;
  DECLARE function_name VARCHAR(63);
  DECLARE grantee VARCHAR(63);
  DECLARE grantee_type SMALLINT;
  DECLARE grant_option SMALLINT;
  DECLARE grantee_kind VARCHAR(10);
BEGIN
  SELECT COUNT(*) FROM RDB$FUNCTIONS
    WHERE RDB$PACKAGE_NAME IS NULL AND is_qal_stat_name(RDB$FUNCTION_NAME) INTO declared;
  IF (declared <> 29) THEN
    EXECUTE PROCEDURE refuse('qal_stat: ' || declared || ' of the 29 functions are declared; '
      || 'nothing was changed');
  IF (EXISTS (SELECT 1 FROM RDB$FUNCTIONS
              WHERE RDB$PACKAGE_NAME IS NULL AND is_qal_stat_name(RDB$FUNCTION_NAME)
                AND (RDB$ENGINE_NAME IS DISTINCT FROM 'UDR'
                     OR RDB$ENTRYPOINT NOT STARTING WITH 'qal_stat_udr!'))) THEN
    EXECUTE PROCEDURE refuse('qal_stat: these are not the UDR module''s functions; '
      || 'nothing was changed');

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
      || 'nothing was changed');

  -- The grants on the 29 go with the drop below: each is kept as its GRANT statement in this
  -- transaction's context and run again after the declarations. The owner's own privilege is
  -- made again by the declaration itself. Names are written quoted, as the catalogue holds them.
  FOR SELECT TRIM(TRAILING FROM p.RDB$RELATION_NAME), TRIM(TRAILING FROM p.RDB$USER),
        p.RDB$USER_TYPE, p.RDB$GRANT_OPTION
      FROM RDB$USER_PRIVILEGES p
        JOIN RDB$FUNCTIONS f ON f.RDB$FUNCTION_NAME = p.RDB$RELATION_NAME
          AND f.RDB$PACKAGE_NAME IS NULL
      WHERE p.RDB$OBJECT_TYPE = 15 AND p.RDB$PRIVILEGE = 'X'
        AND is_qal_stat_name(p.RDB$RELATION_NAME)
        AND NOT (p.RDB$USER_TYPE = 8 AND p.RDB$USER = f.RDB$OWNER_NAME)
      ORDER BY 1, 2
      INTO :function_name, :grantee, :grantee_type, :grant_option DO
  BEGIN
    grantee_kind = CASE grantee_type
                     WHEN 8 THEN 'USER' WHEN 13 THEN 'ROLE' WHEN 5 THEN 'PROCEDURE'
                     WHEN 15 THEN 'FUNCTION' WHEN 2 THEN 'TRIGGER' WHEN 18 THEN 'PACKAGE'
                     WHEN 1 THEN 'VIEW'
                   END;
    IF (grantee_kind IS NULL) THEN
      EXECUTE PROCEDURE refuse('qal_stat: a grant to grantee type ' || grantee_type
        || ' cannot be kept; nothing was changed');
    grants = grants + 1;
    RDB$SET_CONTEXT('USER_TRANSACTION', 'QAL_STAT_GRANT_' || grants,
      'GRANT EXECUTE ON FUNCTION "' || function_name || '" TO '
      || IIF(grantee_type = 8 AND grantee = 'PUBLIC', 'PUBLIC',
             grantee_kind || ' "' || REPLACE(grantee, '"', '""') || '"')
      || IIF(grant_option = 1, ' WITH GRANT OPTION', ''));
  END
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

DECLARE EXTERNAL FUNCTION StatInit
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatInit' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatInitEx
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatInitEx' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatAdd
  INTEGER NULL, DOUBLE PRECISION NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatAdd' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatGetItem
  INTEGER NULL, INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatGetItem' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatCount
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatCount' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatClear
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatClear' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatDuplicate
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatDuplicate' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatFree
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatFree' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatAddTimeStamp
  INTEGER NULL, TIMESTAMP NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatAddTimeStamp' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatGetItemTimeStamp
  INTEGER NULL, INTEGER NULL
  RETURNS TIMESTAMP FREE_IT
  ENTRY_POINT '_StatGetItemTimeStamp' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatMeanTimeStamp
  INTEGER NULL
  RETURNS TIMESTAMP FREE_IT
  ENTRY_POINT '_StatMeanTimeStamp' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatMedianTimeStamp
  INTEGER NULL
  RETURNS TIMESTAMP FREE_IT
  ENTRY_POINT '_StatMedianTimeStamp' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatMean
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatMean' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatSum
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatSum' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatMin
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatMin' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatMax
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatMax' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatRange
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatRange' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatVariance
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatVariance' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatStdDev
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatStdDev' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatVarianceSel
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatVarianceSel' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatStdDevSel
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatStdDevSel' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatSort
  INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatSort' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatMedian
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatMedian' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatCentralMoment
  INTEGER NULL, INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatCentralMoment' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatCommonMoment
  INTEGER NULL, INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatCommonMoment' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatSkew
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatSkew' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatSkewSel
  INTEGER NULL
  RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT '_StatSkewSel' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatLS
  INTEGER NULL, INTEGER NULL, INTEGER NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatLS' MODULE_NAME 'qal_stat';

DECLARE EXTERNAL FUNCTION StatPoly
  INTEGER NULL, DOUBLE PRECISION NULL
  RETURNS INTEGER BY VALUE
  ENTRY_POINT '_StatPoly' MODULE_NAME 'qal_stat';

SET TERM ^;
-- The grants kept above, on the functions just declared, in the same transaction.
EXECUTE BLOCK AS
  DECLARE n INTEGER = 1;
  DECLARE statement VARCHAR(255);
BEGIN
  statement = RDB$GET_CONTEXT('USER_TRANSACTION', 'QAL_STAT_GRANT_1');
  WHILE (statement IS NOT NULL) DO
  BEGIN
    EXECUTE STATEMENT statement;
    n = n + 1;
    statement = RDB$GET_CONTEXT('USER_TRANSACTION', 'QAL_STAT_GRANT_' || n);
  END
END^
SET TERM ;^

COMMIT;
