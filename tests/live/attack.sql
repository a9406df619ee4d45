/*
 * The live-server test's hostile side and its memory probe.
 *
 * hostile_round is what an attacking client runs beside the 8 normal ones: every function with
 * handles that name no live series, NULL arguments, and hostile degrees, orders, indexes,
 * capacities and values on series of its own. A garbage handle here is one that cannot name any
 * client's live series while the test runs, so that a normal client's answers may not change:
 *   0, -1, -2^31, 2^31 - 1 and random negative integers (generation 2048 or more, which no slot
 *     reaches before 2,048 x 1,025 frees);
 *   random positive integers with a slot number of 65,536 or more (the test never has that many
 *     slots issued);
 *   this client's own freed handles;
 *   this client's own live handles with the generation moved by 1 or by 1,024.
 * Every call on a garbage handle or with a NULL argument must answer its neutral result; each one
 * that does not, or that raises an error, counts in `wrong`. Calls with hostile numbers on the
 * client's own series may raise "Floating point overflow in result from UDF" for an infinite
 * moment or sum; those are caught and counted in `caught`, and the round goes on.
 *
 * stamp_rows answers n rows, each one time-stamp result of StatGetItemTimeStamp, for measuring
 * the server's memory across a million time-stamp results.
 */
SET TERM ^;
CREATE PROCEDURE hostile_round (iterations INTEGER)
RETURNS (calls INTEGER, caught INTEGER, wrong INTEGER)
AS
  DECLARE day0 TIMESTAMP = TIMESTAMP '1858-11-17 00:00:00';
  DECLARE i INTEGER = 0;
  DECLARE k INTEGER;
  DECLARE j INTEGER;
  DECLARE h1 INTEGER;
  DECLARE h2 INTEGER;
  DECLARE extra INTEGER;
  DECLARE stale INTEGER = -7;
  DECLARE g INTEGER;
  DECLARE hostile INTEGER;
  DECLARE capacity INTEGER;
  DECLARE d DOUBLE PRECISION;
BEGIN
  calls = 0;
  caught = 0;
  wrong = 0;
  WHILE (i < iterations) DO
  BEGIN
    -- Two series of this client's own: values in [0, 1) and in [-5e5, 5e5).
    h1 = StatInit();
    h2 = StatInit();
    k = 0;
    WHILE (k < 8) DO
    BEGIN
      j = StatAdd(h1, RAND());
      j = StatAdd(h2, RAND() * 1e6 - 5e5);
      k = k + 1;
    END
    calls = calls + 18;

    g = CASE MOD(i, 10)
          WHEN 0 THEN 0
          WHEN 1 THEN -1
          WHEN 2 THEN -2147483648
          WHEN 3 THEN 2147483647
          WHEN 4 THEN CAST(-1 - FLOOR(RAND() * 2147483647) AS INTEGER)
          WHEN 5 THEN BIN_OR(CAST(FLOOR(RAND() * 2147483647) AS INTEGER), 65536)
          WHEN 6 THEN stale
          WHEN 7 THEN BIN_XOR(h1, 1048576)
          WHEN 8 THEN BIN_XOR(h2, 1073741824)
          ELSE BIN_XOR(h2, 1048576)
        END;
    hostile = CASE MOD(i, 7)
          WHEN 0 THEN 2147483647
          WHEN 1 THEN -2147483648
          WHEN 2 THEN -1
          WHEN 3 THEN 100000
          WHEN 4 THEN 2047
          WHEN 5 THEN -2147483647
          ELSE 1073741824
        END;

    -- Every function on the garbage handle: the neutral result, no error.
    BEGIN
      IF (StatAdd(g, RAND()) <> 0) THEN wrong = wrong + 1;
      IF (StatAddTimeStamp(g, CURRENT_TIMESTAMP) <> 0) THEN wrong = wrong + 1;
      IF (StatGetItem(g, 0) <> 0) THEN wrong = wrong + 1;
      IF (StatGetItem(g, hostile) <> 0) THEN wrong = wrong + 1;
      IF (StatCount(g) <> 0) THEN wrong = wrong + 1;
      IF (StatClear(g) <> 0) THEN wrong = wrong + 1;
      IF (StatDuplicate(g) <> 0) THEN wrong = wrong + 1;
      IF (StatGetItemTimeStamp(g, 0) <> day0) THEN wrong = wrong + 1;
      IF (StatMeanTimeStamp(g) <> day0) THEN wrong = wrong + 1;
      IF (StatMedianTimeStamp(g) <> day0) THEN wrong = wrong + 1;
      IF (StatMean(g) <> 0) THEN wrong = wrong + 1;
      IF (StatSum(g) <> 0) THEN wrong = wrong + 1;
      IF (StatMin(g) <> 0) THEN wrong = wrong + 1;
      IF (StatMax(g) <> 0) THEN wrong = wrong + 1;
      IF (StatRange(g) <> 0) THEN wrong = wrong + 1;
      IF (StatVariance(g) <> 0) THEN wrong = wrong + 1;
      IF (StatStdDev(g) <> 0) THEN wrong = wrong + 1;
      IF (StatVarianceSel(g) <> 0) THEN wrong = wrong + 1;
      IF (StatStdDevSel(g) <> 0) THEN wrong = wrong + 1;
      IF (StatSort(g) <> 0) THEN wrong = wrong + 1;
      IF (StatMedian(g) <> 0) THEN wrong = wrong + 1;
      IF (StatSkew(g) <> 0) THEN wrong = wrong + 1;
      IF (StatSkewSel(g) <> 0) THEN wrong = wrong + 1;
      IF (StatCentralMoment(g, 0) <> 1) THEN wrong = wrong + 1;
      IF (StatCentralMoment(g, hostile) <> 0) THEN wrong = wrong + 1;
      IF (StatCommonMoment(g, hostile) <> 0) THEN wrong = wrong + 1;
      IF (StatLS(g, h1, 2) <> 0) THEN wrong = wrong + 1;
      IF (StatLS(h1, g, 2) <> 0) THEN wrong = wrong + 1;
      IF (StatLS(g, g, hostile) <> 0) THEN wrong = wrong + 1;
      IF (StatPoly(g, RAND()) <> 0) THEN wrong = wrong + 1;
      IF (StatFree(g) <> 0) THEN wrong = wrong + 1;
      calls = calls + 31;
      WHEN ANY DO wrong = wrong + 1;
    END

    -- NULL in each argument place: the neutral result, and the series unchanged.
    BEGIN
      IF (StatInitEx(NULL) <> 0) THEN wrong = wrong + 1;
      IF (StatAdd(NULL, 1e0) <> 0) THEN wrong = wrong + 1;
      IF (StatAdd(h1, NULL) <> 0) THEN wrong = wrong + 1;
      IF (StatAddTimeStamp(h1, NULL) <> 0) THEN wrong = wrong + 1;
      IF (StatAddTimeStamp(NULL, CURRENT_TIMESTAMP) <> 0) THEN wrong = wrong + 1;
      IF (StatGetItem(h1, NULL) <> 0) THEN wrong = wrong + 1;
      IF (StatGetItem(NULL, 0) <> 0) THEN wrong = wrong + 1;
      IF (StatGetItemTimeStamp(h1, NULL) <> day0) THEN wrong = wrong + 1;
      IF (StatMedianTimeStamp(NULL) <> day0) THEN wrong = wrong + 1;
      IF (StatMean(NULL) <> 0) THEN wrong = wrong + 1;
      IF (StatCentralMoment(h1, NULL) <> 0) THEN wrong = wrong + 1;
      IF (StatCommonMoment(NULL, 2) <> 0) THEN wrong = wrong + 1;
      IF (StatLS(NULL, h2, 1) <> 0) THEN wrong = wrong + 1;
      IF (StatLS(h1, NULL, 1) <> 0) THEN wrong = wrong + 1;
      IF (StatLS(h1, h2, NULL) <> 0) THEN wrong = wrong + 1;
      IF (StatPoly(NULL, 1e0) <> 0) THEN wrong = wrong + 1;
      IF (StatPoly(h1, NULL) <> 0) THEN wrong = wrong + 1;
      IF (StatClear(NULL) <> 0) THEN wrong = wrong + 1;
      IF (StatDuplicate(NULL) <> 0) THEN wrong = wrong + 1;
      IF (StatFree(NULL) <> 0) THEN wrong = wrong + 1;
      IF (StatCount(h1) <> 8) THEN wrong = wrong + 1;
      calls = calls + 21;
      WHEN ANY DO wrong = wrong + 1;
    END

    -- Hostile indexes and degrees on live series: neutral results too.
    BEGIN
      IF (StatGetItem(h1, -2147483648) <> 0) THEN wrong = wrong + 1;
      IF (StatGetItem(h1, 2147483647) <> 0) THEN wrong = wrong + 1;
      IF (StatGetItem(h1, 8) <> 0) THEN wrong = wrong + 1;
      IF (StatGetItemTimeStamp(h2, -2147483648) <> day0) THEN wrong = wrong + 1;
      IF (StatLS(h1, h2, hostile) <> 0) THEN wrong = wrong + 1;
      IF (StatLS(h1, h2, 100000) <> 0) THEN wrong = wrong + 1;
      IF (StatLS(h1, h2, -1) <> 0) THEN wrong = wrong + 1;
      -- Non-negative coefficients below 1: the value at 1e308 is 2^63 or more, or below 1.
      IF (StatPoly(h1, 1e308) <> 0) THEN wrong = wrong + 1;
      calls = calls + 8;
      WHEN ANY DO wrong = wrong + 1;
    END

    -- Hostile orders and values: any answer, or a refused infinite result.
    BEGIN
      d = StatCentralMoment(h2, hostile);
      WHEN ANY DO caught = caught + 1;
    END
    BEGIN
      d = StatCommonMoment(h1, hostile);
      WHEN ANY DO caught = caught + 1;
    END
    BEGIN
      j = StatPoly(h2, -1e300);
      j = StatAdd(h2, 1e308);
      j = StatAdd(h2, 1e308);
      j = StatAdd(h2, -1e-300);
      d = StatMedian(h2);
      d = StatSkewSel(h2);
      d = StatSum(h2);
      WHEN ANY DO caught = caught + 1;
    END
    calls = calls + 9;

    -- The largest degree the fit accepts, on two empty series: a 64 MiB work matrix of zeros,
    -- singular at its first pivot. (On real points that degree runs the whole elimination,
    -- some 14 s, which is why it is not tried here.)
    IF (MOD(i, 50) = 0) THEN
    BEGIN
      extra = StatInit();
      IF (StatLS(extra, extra, 2046) <> 0) THEN wrong = wrong + 1;
      j = StatFree(extra);
      calls = calls + 3;
    END

    -- Hostile capacities: whatever comes back is used and freed.
    capacity = CASE MOD(i, 5)
          WHEN 0 THEN 2147483647
          WHEN 1 THEN -2147483648
          WHEN 2 THEN 268435456
          WHEN 3 THEN -1
          ELSE 0
        END;
    extra = StatInitEx(capacity);
    j = StatAdd(extra, 1e0);
    j = StatAdd(extra, 2e0);
    IF (extra <> 0 AND StatCount(extra) <> 2) THEN wrong = wrong + 1;
    j = StatFree(extra);
    extra = StatDuplicate(h1);
    IF (StatCount(extra) <> 8) THEN wrong = wrong + 1;
    j = StatFree(extra);
    calls = calls + 9;

    -- Free both, once more, and keep one as the next stale handle.
    IF (StatFree(h1) <> 0) THEN wrong = wrong + 1;
    IF (StatFree(h2) <> 0) THEN wrong = wrong + 1;
    IF (StatFree(h1) <> 0) THEN wrong = wrong + 1;
    IF (StatCount(h1) <> 0) THEN wrong = wrong + 1;
    IF (StatMean(h2) <> 0) THEN wrong = wrong + 1;
    calls = calls + 5;
    stale = IIF(MOD(i, 2) = 0, h1, h2);
    i = i + 1;
  END
  SUSPEND;
END^

CREATE PROCEDURE stamp_rows (n INTEGER)
RETURNS (t TIMESTAMP)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER = 0;
  DECLARE j INTEGER;
  DECLARE s TIMESTAMP;
BEGIN
  h = StatInit();
  FOR SELECT taken_at FROM sample WHERE client = 1 ORDER BY k INTO :s DO j = StatAddTimeStamp(h, s);
  WHILE (i < n) DO
  BEGIN
    t = StatGetItemTimeStamp(h, MOD(i, 4000));
    SUSPEND;
    i = i + 1;
  END
  j = StatFree(h);
END^
SET TERM ;^
COMMIT;
