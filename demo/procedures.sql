/*
 * The demo's stored procedures. Each builds its series from a sensor's rows with StatAdd /
 * StatAddTimeStamp, asks for statistics, and frees every series it made, also when an error
 * ends it early: the WHEN ANY handler frees the series and re-raises the error (StatFree of 0,
 * or of a handle freed already, does nothing).
 */
SET TERM ^;

/* Descriptive statistics of one sensor's readings; NULL readings are skipped. */
CREATE PROCEDURE sensor_stats (sensor INTEGER)
RETURNS (n INTEGER, mean DOUBLE PRECISION, minimum DOUBLE PRECISION, maximum DOUBLE PRECISION,
  range_ DOUBLE PRECISION, median DOUBLE PRECISION, std_dev DOUBLE PRECISION,
  std_dev_sel DOUBLE PRECISION, skew DOUBLE PRECISION)
AS
  DECLARE h INTEGER = 0;
  DECLARE v DOUBLE PRECISION;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  FOR SELECT val FROM reading WHERE sensor_id = :sensor INTO :v DO
    i = StatAdd(h, v);
  n = StatCount(h);
  mean = StatMean(h);
  minimum = StatMin(h);
  maximum = StatMax(h);
  range_ = StatRange(h);
  std_dev = StatStdDev(h);
  std_dev_sel = StatStdDevSel(h);
  skew = StatSkew(h);
  median = StatMedian(h);
  i = StatFree(h);
  SUSPEND;
  WHEN ANY DO
  BEGIN
    i = StatFree(h);
    EXCEPTION;
  END
END^

/* When one sensor's readings were taken: first, last, mean and median time, rounded to the
   second (a time stamp comes back truncated to the tick, often 1/10000 s early). */
CREATE PROCEDURE sensor_times (sensor INTEGER)
RETURNS (first_at TIMESTAMP, last_at TIMESTAMP, mean_at TIMESTAMP, median_at TIMESTAMP)
AS
  DECLARE h INTEGER = 0;
  DECLARE t TIMESTAMP;
  DECLARE i INTEGER;
  DECLARE FUNCTION to_second (t TIMESTAMP) RETURNS TIMESTAMP AS
    DECLARE midnight TIMESTAMP;
  BEGIN
    midnight = CAST(CAST(t AS DATE) AS TIMESTAMP);
    RETURN DATEADD(DATEDIFF(SECOND FROM midnight TO DATEADD(500 MILLISECOND TO t)) SECOND
      TO midnight);
  END
BEGIN
  h = StatInit();
  FOR SELECT taken_at FROM reading WHERE sensor_id = :sensor AND val IS NOT NULL INTO :t DO
    i = StatAddTimeStamp(h, t);
  mean_at = to_second(StatMeanTimeStamp(h));
  median_at = to_second(StatMedianTimeStamp(h));
  -- The median left the series sorted: the first and the last value are the extremes.
  first_at = to_second(StatGetItemTimeStamp(h, 0));
  last_at = to_second(StatGetItemTimeStamp(h, StatCount(h) - 1));
  i = StatFree(h);
  SUSPEND;
  WHEN ANY DO
  BEGIN
    i = StatFree(h);
    EXCEPTION;
  END
END^

/*
 * Least-squares trend of one sensor's readings against time in days since start_at, of the
 * given degree (1 or 2): the coefficients c0, c1, c2 (c2 is 0 for degree 1) and the values
 * that StatPoly predicts at the given days (truncated toward zero to whole units).
 */
CREATE PROCEDURE sensor_trend (sensor INTEGER, degree INTEGER, start_at TIMESTAMP,
  day_a DOUBLE PRECISION, day_b DOUBLE PRECISION)
RETURNS (c0 DOUBLE PRECISION, c1 DOUBLE PRECISION, c2 DOUBLE PRECISION, predicted_a INTEGER,
  predicted_b INTEGER)
AS
  DECLARE hx INTEGER = 0;
  DECLARE hy INTEGER = 0;
  DECLARE fit INTEGER = 0;
  DECLARE t TIMESTAMP;
  DECLARE v DOUBLE PRECISION;
  DECLARE i INTEGER;
BEGIN
  hx = StatInit();
  hy = StatInit();
  FOR SELECT taken_at, val FROM reading WHERE sensor_id = :sensor AND val IS NOT NULL
    ORDER BY taken_at INTO :t, :v DO
  BEGIN
    i = StatAdd(hx, DATEDIFF(SECOND FROM start_at TO t) / 86400e0);
    i = StatAdd(hy, v);
  END
  fit = StatLS(hx, hy, degree);
  c0 = StatGetItem(fit, 0);
  c1 = StatGetItem(fit, 1);
  c2 = StatGetItem(fit, 2);
  predicted_a = StatPoly(fit, day_a);
  predicted_b = StatPoly(fit, day_b);
  i = StatFree(fit);
  i = StatFree(hx);
  i = StatFree(hy);
  SUSPEND;
  WHEN ANY DO
  BEGIN
    i = StatFree(fit);
    i = StatFree(hx);
    i = StatFree(hy);
    EXCEPTION;
  END
END^

SET TERM ;^
COMMIT;
