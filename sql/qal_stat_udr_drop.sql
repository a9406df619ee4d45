/*
 * Removes the 29 functions that qal_stat_udr.sql declares. Objects that use them (stored
 * procedures, triggers, views) must be dropped or altered first.
 */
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
