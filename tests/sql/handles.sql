-- Handles are outside input: a handle after StatFree, and integers that were never handles,
-- are answered with neutral results, and the server stays up.
SET LIST ON;

SET TERM ^;
-- A stale handle: the series was freed; every call naming it answers as for handle 0.
EXECUTE BLOCK RETURNS (name VARCHAR(40), result VARCHAR(40))
AS
  DECLARE h INTEGER;
  DECLARE live INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 4e0);
  i = StatAdd(h, 8e0);
  i = StatFree(h);
  -- A live series made after the free, which the stale handle must not reach.
  live = StatInit();
  i = StatAdd(live, 100e0);
  name = 'StatAdd'; result = StatAdd(h, 1e0); SUSPEND;
  name = 'StatAddTimeStamp'; result = StatAddTimeStamp(h, TIMESTAMP '2024-01-01 00:00'); SUSPEND;
  name = 'StatCount'; result = StatCount(h); SUSPEND;
  name = 'StatGetItem'; result = StatGetItem(h, 0); SUSPEND;
  name = 'StatGetItemTimeStamp'; result = StatGetItemTimeStamp(h, 0); SUSPEND;
  name = 'StatMean'; result = StatMean(h); SUSPEND;
  name = 'StatMeanTimeStamp'; result = StatMeanTimeStamp(h); SUSPEND;
  name = 'StatMedian'; result = StatMedian(h); SUSPEND;
  name = 'StatMedianTimeStamp'; result = StatMedianTimeStamp(h); SUSPEND;
  name = 'StatSum'; result = StatSum(h); SUSPEND;
  name = 'StatMin'; result = StatMin(h); SUSPEND;
  name = 'StatMax'; result = StatMax(h); SUSPEND;
  name = 'StatRange'; result = StatRange(h); SUSPEND;
  name = 'StatVariance'; result = StatVariance(h); SUSPEND;
  name = 'StatStdDev'; result = StatStdDev(h); SUSPEND;
  name = 'StatVarianceSel'; result = StatVarianceSel(h); SUSPEND;
  name = 'StatStdDevSel'; result = StatStdDevSel(h); SUSPEND;
  name = 'StatSort'; result = StatSort(h); SUSPEND;
  name = 'StatCentralMoment'; result = StatCentralMoment(h, 3); SUSPEND;
  name = 'StatCommonMoment'; result = StatCommonMoment(h, 3); SUSPEND;
  name = 'StatSkew'; result = StatSkew(h); SUSPEND;
  name = 'StatSkewSel'; result = StatSkewSel(h); SUSPEND;
  name = 'StatLS'; result = StatLS(h, h, 1); SUSPEND;
  name = 'StatPoly'; result = StatPoly(h, 2e0); SUSPEND;
  name = 'StatDuplicate'; result = StatDuplicate(h); SUSPEND;
  name = 'StatClear'; result = StatClear(h); SUSPEND;
  name = 'StatFree again'; result = StatFree(h); SUSPEND;
  name = 'live series untouched';
  result = StatCount(live) || ' value, mean ' || CAST(StatMean(live) AS INTEGER);
  SUSPEND;
  i = StatFree(live);
END^

-- Integers that were never handles: each one is answered like handle 0. The last rows are the
-- live handle plus and minus one.
EXECUTE BLOCK RETURNS (handle_kind VARCHAR(20), add_ INTEGER, count_ INTEGER,
  mean DOUBLE PRECISION, free_ INTEGER)
AS
  DECLARE live INTEGER;
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  live = StatInit();
  i = StatAdd(live, 1e0);
  FOR SELECT kind, h FROM (
      SELECT 'one' AS kind, 1 AS h FROM RDB$DATABASE
      UNION ALL SELECT 'minus one', -1 FROM RDB$DATABASE
      UNION ALL SELECT 'largest', 2147483647 FROM RDB$DATABASE
      UNION ALL SELECT 'smallest', -2147483648 FROM RDB$DATABASE
      UNION ALL SELECT 'a round number', 1000000 FROM RDB$DATABASE
      UNION ALL SELECT 'bit pattern', 1431655765 FROM RDB$DATABASE) INTO :handle_kind, :h DO
  BEGIN
    add_ = StatAdd(h, 5e0);
    count_ = StatCount(h);
    mean = StatMean(h);
    free_ = StatFree(h);
    SUSPEND;
  END
  handle_kind = 'live + 1'; h = live + 1;
  add_ = StatAdd(h, 5e0); count_ = StatCount(h); mean = StatMean(h); free_ = StatFree(h);
  SUSPEND;
  handle_kind = 'live - 1'; h = live - 1;
  add_ = StatAdd(h, 5e0); count_ = StatCount(h); mean = StatMean(h); free_ = StatFree(h);
  SUSPEND;
  handle_kind = 'live itself';
  add_ = StatAdd(live, 5e0); count_ = StatCount(live); mean = StatMean(live);
  free_ = StatFree(live);
  SUSPEND;
END^

-- A sweep over many integers, with live series about: nothing reaches them.
EXECUTE BLOCK RETURNS (probes INTEGER, nonzero_answers INTEGER, live_a_count INTEGER,
  live_b_mean DOUBLE PRECISION)
AS
  DECLARE a INTEGER;
  DECLARE b INTEGER;
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  a = StatInit();
  b = StatInit();
  i = StatAdd(a, 1e0);
  i = StatAdd(b, 2e0);
  probes = 0;
  nonzero_answers = 0;
  h = -2147483647;
  WHILE (h < 2147483647 - 3874973) DO
  BEGIN
    IF (h <> a AND h <> b) THEN
    BEGIN
      probes = probes + 1;
      IF (StatAdd(h, 9e0) <> 0 OR StatCount(h) <> 0 OR StatFree(h) <> 0) THEN
        nonzero_answers = nonzero_answers + 1;
    END
    h = h + 3874973;
  END
  live_a_count = StatCount(a);
  live_b_mean = StatMean(b);
  i = StatFree(a);
  i = StatFree(b);
  SUSPEND;
END^
SET TERM ;^

SELECT 'still up' AS server FROM RDB$DATABASE;
