/*
 * Lets users other than the functions' owner call them: makes the role QAL_STAT_USER (unless
 * it exists) and grants it EXECUTE on the 29 functions (and on the UDR module's report
 * StatUsage, where it is declared). Works for either module's
 * declarations; run it after qal_stat.sql or qal_stat_udr.sql, as their owner or SYSDBA:
 *     isql-fb -user SYSDBA -i qal_stat_grant.sql localhost:/path/to/database.fdb
 * Running it again changes nothing.
 *
 * Then grant the role to whoever needs the functions, in that database:
 *     GRANT QAL_STAT_USER TO USER alice;
 * Firebird 3 activates a role only when the connection names it (isql-fb -role QAL_STAT_USER,
 * or the role in the client's connection parameters); Firebird 4 and later also take
 *     GRANT DEFAULT QAL_STAT_USER TO USER alice;
 * which activates it at every connection. A stored procedure, trigger or function that calls
 * the functions needs EXECUTE on them itself unless every caller has it: qal_stat_grant prints
 * the 29 GRANT statements for a procedure (or any grantee) by name.
 *
 * Nothing here depends on outside input: the role's name is fixed.
 */
SET BAIL ON;
SET TERM ^;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$ROLES WHERE RDB$ROLE_NAME = 'QAL_STAT_USER')) THEN
    EXECUTE STATEMENT 'CREATE ROLE QAL_STAT_USER';
END^
SET TERM ;^
COMMIT;

GRANT EXECUTE ON FUNCTION StatInit TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatInitEx TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatAdd TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatGetItem TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatCount TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatClear TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatDuplicate TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatFree TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatAddTimeStamp TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatGetItemTimeStamp TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatMeanTimeStamp TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatMedianTimeStamp TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatMean TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatSum TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatMin TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatMax TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatRange TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatVariance TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatStdDev TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatVarianceSel TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatStdDevSel TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatSort TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatMedian TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatCentralMoment TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatCommonMoment TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatSkew TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatSkewSel TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatLS TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION StatPoly TO ROLE QAL_STAT_USER;
COMMIT;

SET TERM ^;
EXECUTE BLOCK AS
BEGIN
  IF (EXISTS (SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'STATUSAGE')) THEN
    EXECUTE STATEMENT 'GRANT EXECUTE ON PROCEDURE StatUsage TO ROLE QAL_STAT_USER';
END^
SET TERM ;^
COMMIT;
