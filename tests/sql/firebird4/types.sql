-- Values of the types that Firebird 4.0 brought, passed to the functions: the server converts
-- DECFLOAT, INT128, NUMERIC(38) and time stamps with a time zone to the declared DOUBLE
-- PRECISION, INTEGER and TIMESTAMP arguments, so every result is the one that the same values as
-- DOUBLE PRECISION and TIMESTAMP give (descriptive.sql and timestamps.sql have them on every
-- server version). Each block answers its results and whether they equal those of a series fed
-- the same values as DOUBLE PRECISION, bit for bit.
SET LIST ON;

SET TERM ^;

-- 2, 4, 4, 4, 5, 5, 7, 9 as DECFLOAT(16), DECFLOAT(34), INT128 and NUMERIC(38, 4): mean 5,
-- population variance 4, sample variance 32/7, median 4.5.
EXECUTE BLOCK RETURNS (kind VARCHAR(14), n INTEGER, mean DOUBLE PRECISION,
  variance DOUBLE PRECISION, variance_sel DOUBLE PRECISION, median DOUBLE PRECISION,
  skew DOUBLE PRECISION, same_as_double VARCHAR(3))
AS
  DECLARE k INTEGER = 0;
  DECLARE h INTEGER;
  DECLARE d INTEGER;
  DECLARE i INTEGER;
  DECLARE v DOUBLE PRECISION;
BEGIN
  WHILE (k < 4) DO
  BEGIN
    kind = DECODE(k, 0, 'DECFLOAT(16)', 1, 'DECFLOAT(34)', 2, 'INT128', 'NUMERIC(38, 4)');
    h = StatInit();
    d = StatInit();
    FOR SELECT v FROM (SELECT 9e0 AS v FROM RDB$DATABASE UNION ALL SELECT 4e0 FROM RDB$DATABASE
      UNION ALL SELECT 2e0 FROM RDB$DATABASE UNION ALL SELECT 5e0 FROM RDB$DATABASE
      UNION ALL SELECT 4e0 FROM RDB$DATABASE UNION ALL SELECT 7e0 FROM RDB$DATABASE
      UNION ALL SELECT 4e0 FROM RDB$DATABASE UNION ALL SELECT 5e0 FROM RDB$DATABASE) INTO :v DO
    BEGIN
      IF (k = 0) THEN i = StatAdd(h, CAST(v AS DECFLOAT(16)));
      ELSE IF (k = 1) THEN i = StatAdd(h, CAST(v AS DECFLOAT(34)));
      ELSE IF (k = 2) THEN i = StatAdd(h, CAST(v AS INT128));
      ELSE i = StatAdd(h, CAST(v AS NUMERIC(38, 4)));
      i = StatAdd(d, v);
    END
    n = StatCount(h);
    mean = StatMean(h);
    variance = StatVariance(h);
    variance_sel = StatVarianceSel(h);
    skew = StatSkew(h);
    median = StatMedian(h);
    same_as_double = IIF(n = StatCount(d) AND mean = StatMean(d) AND
      variance = StatVariance(d) AND variance_sel = StatVarianceSel(d) AND
      skew = StatSkew(d) AND median = StatMedian(d) AND variance_sel = 32e0 / 7e0, 'yes', 'no');
    i = StatFree(h);
    i = StatFree(d);
    SUSPEND;
    k = k + 1;
  END
END^

-- Values that no DOUBLE PRECISION holds exactly reach the function as the server's own
-- conversion to DOUBLE PRECISION rounds them: a DECFLOAT(34) tenth and a 34-digit DECFLOAT, the
-- largest INT128 (2^127 - 1, rounded up to 2^127), and a NUMERIC(38, 4) of 38 digits.
EXECUTE BLOCK RETURNS (kind VARCHAR(14), stored DOUBLE PRECISION, same_as_cast VARCHAR(3))
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
  DECLARE tenth DECFLOAT(34) = 0.1;
  DECLARE long_decimal DECFLOAT(34) = 1234567890.123456789012345678901234;
  DECLARE largest INT128 = 170141183460469231731687303715884105727;
  DECLARE wide NUMERIC(38, 4) = 1234567890123456789012345678901234.5678;
BEGIN
  h = StatInit();
  i = StatAdd(h, tenth);
  i = StatAdd(h, long_decimal);
  i = StatAdd(h, largest);
  i = StatAdd(h, wide);
  kind = 'DECFLOAT 0.1';
  stored = StatGetItem(h, 0);
  same_as_cast = IIF(stored = CAST(tenth AS DOUBLE PRECISION) AND stored = 0.1e0, 'yes', 'no');
  SUSPEND;
  kind = 'DECFLOAT(34)';
  stored = StatGetItem(h, 1);
  same_as_cast = IIF(stored = CAST(long_decimal AS DOUBLE PRECISION), 'yes', 'no');
  SUSPEND;
  kind = 'INT128 max';
  stored = StatGetItem(h, 2);
  same_as_cast = IIF(stored = CAST(largest AS DOUBLE PRECISION) AND
    stored = POWER(2e0, 127), 'yes', 'no');
  SUSPEND;
  kind = 'NUMERIC(38, 4)';
  stored = StatGetItem(h, 3);
  same_as_cast = IIF(stored = CAST(wide AS DOUBLE PRECISION), 'yes', 'no');
  SUSPEND;
  i = StatFree(h);
END^

-- Results read back into the new types: the server converts the DOUBLE PRECISION result.
EXECUTE BLOCK RETURNS (mean_decfloat DECFLOAT(34), sum_int128 INT128,
  variance_sel_numeric NUMERIC(38, 4))
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, CAST(1 AS INT128));
  i = StatAdd(h, CAST(2 AS INT128));
  i = StatAdd(h, CAST(4 AS INT128));
  mean_decfloat = StatMean(h);
  sum_int128 = StatSum(h);
  variance_sel_numeric = StatVarianceSel(h);
  i = StatFree(h);
  SUSPEND;
END^

-- Handles in the new types: a live handle as INT128 or DECFLOAT names its series; one beyond
-- INTEGER never reaches the function (the server refuses the conversion).
EXECUTE BLOCK RETURNS (count_int128 INTEGER, count_decfloat INTEGER, count_numeric INTEGER)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 1e0);
  i = StatAdd(h, 2e0);
  count_int128 = StatCount(CAST(h AS INT128));
  count_decfloat = StatCount(CAST(h AS DECFLOAT(16)));
  count_numeric = StatCount(CAST(h AS NUMERIC(38, 0)));
  i = StatFree(h);
  SUSPEND;
END^

SET TERM ;^

SELECT StatCount(CAST(170141183460469231731687303715884105727 AS INT128)) AS too_wide
FROM RDB$DATABASE;

-- Time stamps with a time zone reach StatAddTimeStamp as the session's local time; here the
-- session is at +02:00, so the lab's visits of timestamps.sql, given in other zones, give the
-- same mean and median as there. Results read back WITH TIME ZONE carry the session's zone.
SET TIME ZONE '+02:00';

SET TERM ^;
EXECUTE BLOCK RETURNS (n INTEGER, mean_time TIMESTAMP, median_time TIMESTAMP,
  mean_with_zone TIMESTAMP WITH TIME ZONE, first_sorted TIMESTAMP, last_sorted TIMESTAMP,
  same_as_local VARCHAR(3))
AS
  DECLARE h INTEGER;
  DECLARE l INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAddTimeStamp(h, TIMESTAMP '2024-03-01 06:00:00 +00:00');
  i = StatAddTimeStamp(h, TIMESTAMP '2024-03-01 04:30:00 -03:00');
  i = StatAddTimeStamp(h, TIMESTAMP '2024-03-03 01:45:00 +10:30');
  i = StatAddTimeStamp(h, TIMESTAMP '2024-03-01 10:00:00 +02:00');
  l = StatInit();
  i = StatAddTimeStamp(l, TIMESTAMP '2024-03-01 08:00:00');
  i = StatAddTimeStamp(l, TIMESTAMP '2024-03-01 09:30:00');
  i = StatAddTimeStamp(l, TIMESTAMP '2024-03-02 17:15:00');
  i = StatAddTimeStamp(l, TIMESTAMP '2024-03-01 10:00:00');
  n = StatCount(h);
  mean_time = StatMeanTimeStamp(h);
  median_time = StatMedianTimeStamp(h);
  mean_with_zone = StatMeanTimeStamp(h);
  first_sorted = StatGetItemTimeStamp(h, 0);
  last_sorted = StatGetItemTimeStamp(h, n - 1);
  same_as_local = IIF(n = StatCount(l) AND mean_time = StatMeanTimeStamp(l) AND
    median_time = StatMedianTimeStamp(l), 'yes', 'no');
  i = StatFree(h);
  i = StatFree(l);
  SUSPEND;
END^
SET TERM ;^
