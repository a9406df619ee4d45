-- SQL NULL reaches the library as an absent argument: the call answers its neutral result and
-- changes nothing. NULL values are skipped, as the server's aggregates skip them.
SET LIST ON;

CREATE TABLE reading (v DOUBLE PRECISION, t TIMESTAMP);
COMMIT;
INSERT INTO reading VALUES (1.5, TIMESTAMP '2024-05-01 06:00:00');
INSERT INTO reading VALUES (NULL, NULL);
INSERT INTO reading VALUES (2.5, TIMESTAMP '2024-05-01 18:00:00');
INSERT INTO reading VALUES (NULL, TIMESTAMP '2024-05-03 06:00:00');
INSERT INTO reading VALUES (5.0, NULL);
COMMIT;

SET TERM ^;
-- Every row goes through StatAdd and StatAddTimeStamp; the NULLs store nothing.
EXECUTE BLOCK RETURNS (values_stored INTEGER, count_of_v INTEGER, mean DOUBLE PRECISION,
  avg_of_v DOUBLE PRECISION, stamps_stored INTEGER, count_of_t INTEGER, mean_time TIMESTAMP)
AS
  DECLARE hv INTEGER;
  DECLARE ht INTEGER;
  DECLARE v DOUBLE PRECISION;
  DECLARE t TIMESTAMP;
  DECLARE i INTEGER;
BEGIN
  hv = StatInit();
  ht = StatInit();
  FOR SELECT v, t FROM reading INTO :v, :t DO
  BEGIN
    i = StatAdd(hv, v);
    i = StatAddTimeStamp(ht, t);
  END
  values_stored = StatCount(hv);
  SELECT COUNT(v), AVG(v), COUNT(t) FROM reading INTO :count_of_v, :avg_of_v, :count_of_t;
  mean = StatMean(hv);
  stamps_stored = StatCount(ht);
  mean_time = StatMeanTimeStamp(ht);
  i = StatFree(hv);
  i = StatFree(ht);
  SUSPEND;
END^

-- A NULL in place of a handle, an index, a capacity, an order, a degree or a point: every one
-- of the 29 functions answers its neutral result.
EXECUTE BLOCK RETURNS (name VARCHAR(40), result VARCHAR(40))
AS
  DECLARE h INTEGER;
  DECLARE hx INTEGER;
  DECLARE n INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 3e0);
  i = StatAdd(h, 1e0);
  i = StatAdd(h, 2e0);
  hx = StatDuplicate(h);
  name = 'StatInitEx(NULL)'; result = StatInitEx(NULL); SUSPEND;
  name = 'StatAdd(h, NULL)'; result = StatAdd(h, NULL); SUSPEND;
  name = 'StatAdd(NULL, 1)'; result = StatAdd(NULL, 1e0); SUSPEND;
  name = 'StatAddTimeStamp(h, NULL)'; result = StatAddTimeStamp(h, NULL); SUSPEND;
  name = 'StatAddTimeStamp(NULL, ts)';
  result = StatAddTimeStamp(NULL, TIMESTAMP '2024-01-01 00:00:00'); SUSPEND;
  name = 'StatGetItem(h, NULL)'; result = StatGetItem(h, NULL); SUSPEND;
  name = 'StatGetItem(NULL, 0)'; result = StatGetItem(NULL, 0); SUSPEND;
  name = 'StatGetItemTimeStamp(h, NULL)'; result = StatGetItemTimeStamp(h, NULL); SUSPEND;
  name = 'StatGetItemTimeStamp(NULL, 0)'; result = StatGetItemTimeStamp(NULL, 0); SUSPEND;
  name = 'StatCount(NULL)'; result = StatCount(NULL); SUSPEND;
  name = 'StatClear(NULL)'; result = StatClear(NULL); SUSPEND;
  name = 'StatDuplicate(NULL)'; result = StatDuplicate(NULL); SUSPEND;
  name = 'StatFree(NULL)'; result = StatFree(NULL); SUSPEND;
  name = 'StatMean(NULL)'; result = StatMean(NULL); SUSPEND;
  name = 'StatMeanTimeStamp(NULL)'; result = StatMeanTimeStamp(NULL); SUSPEND;
  name = 'StatMedianTimeStamp(NULL)'; result = StatMedianTimeStamp(NULL); SUSPEND;
  name = 'StatSum(NULL)'; result = StatSum(NULL); SUSPEND;
  name = 'StatMin(NULL)'; result = StatMin(NULL); SUSPEND;
  name = 'StatMax(NULL)'; result = StatMax(NULL); SUSPEND;
  name = 'StatRange(NULL)'; result = StatRange(NULL); SUSPEND;
  name = 'StatVariance(NULL)'; result = StatVariance(NULL); SUSPEND;
  name = 'StatStdDev(NULL)'; result = StatStdDev(NULL); SUSPEND;
  name = 'StatVarianceSel(NULL)'; result = StatVarianceSel(NULL); SUSPEND;
  name = 'StatStdDevSel(NULL)'; result = StatStdDevSel(NULL); SUSPEND;
  name = 'StatSort(NULL)'; result = StatSort(NULL); SUSPEND;
  name = 'StatMedian(NULL)'; result = StatMedian(NULL); SUSPEND;
  name = 'StatCentralMoment(h, NULL)'; result = StatCentralMoment(h, NULL); SUSPEND;
  name = 'StatCentralMoment(NULL, 2)'; result = StatCentralMoment(NULL, 2); SUSPEND;
  name = 'StatCommonMoment(h, NULL)'; result = StatCommonMoment(h, NULL); SUSPEND;
  name = 'StatCommonMoment(NULL, 2)'; result = StatCommonMoment(NULL, 2); SUSPEND;
  name = 'StatSkew(NULL)'; result = StatSkew(NULL); SUSPEND;
  name = 'StatSkewSel(NULL)'; result = StatSkewSel(NULL); SUSPEND;
  name = 'StatLS(x, y, NULL)'; result = StatLS(hx, h, NULL); SUSPEND;
  name = 'StatLS(NULL, y, 1)'; result = StatLS(NULL, h, 1); SUSPEND;
  name = 'StatLS(x, NULL, 1)'; result = StatLS(hx, NULL, 1); SUSPEND;
  name = 'StatPoly(h, NULL)'; result = StatPoly(h, NULL); SUSPEND;
  name = 'StatPoly(NULL, 1)'; result = StatPoly(NULL, 1e0); SUSPEND;
  -- None of these changed the series: still 3, 1, 2 in the order they were added.
  n = StatCount(h);
  name = 'count and order afterwards';
  result = n || ': ' || CAST(StatGetItem(h, 0) AS INTEGER) || ' ' ||
    CAST(StatGetItem(h, 1) AS INTEGER) || ' ' || CAST(StatGetItem(h, 2) AS INTEGER);
  SUSPEND;
  i = StatFree(hx);
  i = StatFree(h);
END^
SET TERM ;^
