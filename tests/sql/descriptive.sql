-- Descriptive statistics through SQL, on series whose results are known exactly.
SET LIST ON;

SET TERM ^;

-- 2, 4, 4, 4, 5, 5, 7, 9: mean 5, population variance 4, sample variance 32/7, median 4.5.
EXECUTE BLOCK RETURNS (n INTEGER, mean DOUBLE PRECISION, total DOUBLE PRECISION,
  minimum DOUBLE PRECISION, maximum DOUBLE PRECISION, range_ DOUBLE PRECISION,
  variance DOUBLE PRECISION, std_dev DOUBLE PRECISION, variance_sel DOUBLE PRECISION,
  variance_sel_exact VARCHAR(5), std_dev_sel DOUBLE PRECISION, median DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 9e0);
  i = StatAdd(h, 4e0);
  i = StatAdd(h, 2e0);
  i = StatAdd(h, 5e0);
  i = StatAdd(h, 4e0);
  i = StatAdd(h, 7e0);
  i = StatAdd(h, 4e0);
  i = StatAdd(h, 5e0);
  n = StatCount(h);
  mean = StatMean(h);
  total = StatSum(h);
  minimum = StatMin(h);
  maximum = StatMax(h);
  range_ = StatRange(h);
  variance = StatVariance(h);
  std_dev = StatStdDev(h);
  variance_sel = StatVarianceSel(h);
  -- The sample variance is the double nearest to 32/7, bit for bit.
  variance_sel_exact = IIF(variance_sel = 32e0 / 7e0, 'yes', 'no');
  std_dev_sel = StatStdDevSel(h);
  median = StatMedian(h);
  i = StatFree(h);
  SUSPEND;
END^

-- StatMedian sorts the series in place: StatGetItem then reads the values in ascending order.
-- StatSort answers the count. An odd count has the middle value as its median.
EXECUTE BLOCK RETURNS (before_median VARCHAR(40), median DOUBLE PRECISION,
  after_median VARCHAR(40), sort_result INTEGER, odd_median DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 3e0);
  i = StatAdd(h, -1e0);
  i = StatAdd(h, 2e0);
  i = StatAdd(h, 8e0);
  before_median = '';
  i = 0;
  WHILE (i < 4) DO
  BEGIN
    before_median = before_median || CAST(StatGetItem(h, i) AS INTEGER) || ' ';
    i = i + 1;
  END
  median = StatMedian(h);
  after_median = '';
  i = 0;
  WHILE (i < 4) DO
  BEGIN
    after_median = after_median || CAST(StatGetItem(h, i) AS INTEGER) || ' ';
    i = i + 1;
  END
  i = StatAdd(h, 100e0);
  sort_result = StatSort(h);
  odd_median = StatMedian(h);
  i = StatFree(h);
  SUSPEND;
END^

-- Moments of 1, 2, 3 and 10: central 12.5 (order 2), 45 (3), 348.5 (4), -5/12 (-1);
-- raw 4 (1), 28.5 (2), 259 (3), 2524.5 (4); order 0 is 1.0 for every handle, 0 included.
-- Skewness 45 / 12.5^1.5 and the sample form times sqrt(12) / 2, up to rounding.
EXECUTE BLOCK RETURNS (k INTEGER, central DOUBLE PRECISION, common DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 1e0);
  i = StatAdd(h, 2e0);
  i = StatAdd(h, 3e0);
  i = StatAdd(h, 10e0);
  k = -1;
  WHILE (k <= 4) DO
  BEGIN
    central = StatCentralMoment(h, k);
    common = StatCommonMoment(h, k);
    SUSPEND;
    k = k + 1;
  END
  k = 0;
  central = StatCentralMoment(0, 0);
  common = StatCommonMoment(0, 0);
  SUSPEND;
  i = StatFree(h);
END^

EXECUTE BLOCK RETURNS (skew NUMERIC(18, 12), skew_expected NUMERIC(18, 12),
  skew_sel NUMERIC(18, 12), skew_sel_expected NUMERIC(18, 12), symmetric_skew DOUBLE PRECISION,
  symmetric_skew_sel DOUBLE PRECISION, short_skew_sel DOUBLE PRECISION,
  constant_skew DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 1e0);
  i = StatAdd(h, 2e0);
  i = StatAdd(h, 3e0);
  i = StatAdd(h, 10e0);
  skew = StatSkew(h);
  skew_expected = 45e0 / POWER(12.5e0, 1.5e0);
  skew_sel = StatSkewSel(h);
  skew_sel_expected = 45e0 / POWER(12.5e0, 1.5e0) * SQRT(12e0) / 2e0;
  -- 1, 2, 3, 4 is symmetric: both skewness forms are exactly 0.
  i = StatClear(h);
  i = StatAdd(h, 1e0);
  i = StatAdd(h, 2e0);
  i = StatAdd(h, 3e0);
  i = StatAdd(h, 4e0);
  symmetric_skew = StatSkew(h);
  symmetric_skew_sel = StatSkewSel(h);
  -- Fewer than three values: the sample skewness is 0.0. A constant series has skewness 0.0.
  i = StatClear(h);
  i = StatAdd(h, 1e0);
  i = StatAdd(h, 5e0);
  short_skew_sel = StatSkewSel(h);
  i = StatClear(h);
  i = StatAdd(h, 6e0);
  i = StatAdd(h, 6e0);
  i = StatAdd(h, 6e0);
  constant_skew = StatSkew(h);
  i = StatFree(h);
  SUSPEND;
END^

-- Too few values: neutral 0.0 from every statistic of an empty series, and from the sample
-- forms of a series of one value.
EXECUTE BLOCK RETURNS (empty_mean DOUBLE PRECISION, empty_sum DOUBLE PRECISION,
  empty_min DOUBLE PRECISION, empty_max DOUBLE PRECISION, empty_range DOUBLE PRECISION,
  empty_variance DOUBLE PRECISION, empty_median DOUBLE PRECISION, empty_sort INTEGER,
  one_variance DOUBLE PRECISION, one_variance_sel DOUBLE PRECISION,
  one_std_dev_sel DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  empty_mean = StatMean(h);
  empty_sum = StatSum(h);
  empty_min = StatMin(h);
  empty_max = StatMax(h);
  empty_range = StatRange(h);
  empty_variance = StatVariance(h);
  empty_median = StatMedian(h);
  empty_sort = StatSort(h);
  i = StatAdd(h, 42e0);
  one_variance = StatVariance(h);
  one_variance_sel = StatVarianceSel(h);
  one_std_dev_sel = StatStdDevSel(h);
  i = StatFree(h);
  SUSPEND;
END^

SET TERM ;^
