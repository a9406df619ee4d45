-- The typical use as real PSQL: a stored procedure creates a series, adds one value per row of
-- a table, asks for the mean, the sample standard deviation and the median, and frees it. Its
-- results are checked against the server's own aggregates.
SET LIST ON;

CREATE TABLE measurement (
  station VARCHAR(10) NOT NULL,
  reading DOUBLE PRECISION
);
COMMIT;

INSERT INTO measurement VALUES ('north', 12.5);
INSERT INTO measurement VALUES ('north', 14.0);
INSERT INTO measurement VALUES ('north', 11.0);
INSERT INTO measurement VALUES ('north', NULL);
INSERT INTO measurement VALUES ('north', 15.5);
INSERT INTO measurement VALUES ('north', 13.0);
INSERT INTO measurement VALUES ('south', 20.0);
INSERT INTO measurement VALUES ('south', 22.0);
INSERT INTO measurement VALUES ('south', NULL);
INSERT INTO measurement VALUES ('south', 27.0);
INSERT INTO measurement VALUES ('east', 5.0);
COMMIT;

SET TERM ^;
CREATE PROCEDURE station_summary (station_name VARCHAR(10))
RETURNS (n INTEGER, mean DOUBLE PRECISION, std_dev_sel DOUBLE PRECISION,
  median DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE v DOUBLE PRECISION;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  FOR SELECT reading FROM measurement WHERE station = :station_name INTO :v DO
    i = StatAdd(h, v);
  n = StatCount(h);
  mean = StatMean(h);
  std_dev_sel = StatStdDevSel(h);
  median = StatMedian(h);
  i = StatFree(h);
  SUSPEND;
END^
SET TERM ;^
COMMIT;

-- NULL readings are skipped, as COUNT(reading) and AVG(reading) skip them.
SELECT m.station, s.n, s.mean, s.std_dev_sel, s.median
FROM (SELECT DISTINCT station FROM measurement) m
  CROSS JOIN station_summary(m.station) s
ORDER BY m.station;

-- The same per station from the server's aggregates (Firebird 3 has no standard-deviation
-- aggregate: it is sqrt((sum(x^2) - sum(x)^2/n) / (n - 1)) here).
SELECT station, COUNT(reading) AS n, AVG(reading) AS mean,
  CAST(SQRT((SUM(reading * reading) - SUM(reading) * SUM(reading) / COUNT(reading))
    / NULLIF(COUNT(reading) - 1, 0)) AS NUMERIC(18, 12)) AS std_dev_sel
FROM measurement
GROUP BY station
ORDER BY station;

-- The procedure's values agree with the aggregates: the mean exactly, the standard deviation
-- up to rounding.
SELECT m.station,
  IIF(s.mean = (SELECT AVG(reading) FROM measurement WHERE station = m.station), 'yes', 'no')
    AS mean_agrees,
  IIF(ABS(s.std_dev_sel - COALESCE((SELECT SQRT((SUM(reading * reading)
      - SUM(reading) * SUM(reading) / COUNT(reading)) / NULLIF(COUNT(reading) - 1, 0))
      FROM measurement WHERE station = m.station), 0)) < 1e-12, 'yes', 'no') AS std_dev_agrees
FROM (SELECT DISTINCT station FROM measurement) m
  CROSS JOIN station_summary(m.station) s
ORDER BY m.station;

-- A station without rows gives the neutral results.
SELECT n, mean, std_dev_sel, median FROM station_summary('west');
