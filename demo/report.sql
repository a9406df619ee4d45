/* The demo's report: one section per question, one row per sensor. */
SET HEADING OFF;
SELECT '== Readings per sensor (NULL readings skipped)' FROM RDB$DATABASE;
SET HEADING ON;
SELECT CAST(s.name AS VARCHAR(12)) AS sensor, CAST(s.unit AS VARCHAR(5)) AS unit, t.n,
  CAST(t.mean AS NUMERIC(9, 2)) AS mean, CAST(t.minimum AS NUMERIC(9, 2)) AS "MIN",
  CAST(t.maximum AS NUMERIC(9, 2)) AS "MAX", CAST(t.range_ AS NUMERIC(9, 2)) AS "RANGE",
  CAST(t.median AS NUMERIC(9, 2)) AS median, CAST(t.std_dev AS NUMERIC(9, 3)) AS sd_pop,
  CAST(t.std_dev_sel AS NUMERIC(9, 3)) AS sd_sample, CAST(t.skew AS NUMERIC(6, 3)) AS skew
FROM sensor s CROSS JOIN sensor_stats(s.id) t
ORDER BY s.id;

SET HEADING OFF;
SELECT '== When the readings were taken (mean and median as TIMESTAMP, rounded to the second)'
  FROM RDB$DATABASE;
SET HEADING ON;
SELECT CAST(s.name AS VARCHAR(12)) AS sensor, t.first_at AS first_reading,
  t.last_at AS last_reading, t.mean_at AS mean_time, t.median_at AS median_time
FROM sensor s CROSS JOIN sensor_times(s.id) t
ORDER BY s.id;

SET HEADING OFF;
SELECT '== Trend: reading = c0 + c1 d (+ c2 d^2) in days d since 2024-03-04 00:00, fitted by StatLS;'
  || ASCII_CHAR(10) || '   StatPoly predicts day 14.5 (2024-03-18 12:00) and day 16 (2024-03-20 00:00)'
  FROM RDB$DATABASE;
SET HEADING ON;
SELECT CAST(s.name AS VARCHAR(12)) AS sensor,
  CAST(l.c0 AS NUMERIC(9, 3)) AS line_c0, CAST(l.c1 AS NUMERIC(9, 4)) AS line_c1,
  l.predicted_a AS "LINE AT DAY 14.5", l.predicted_b AS "LINE AT DAY 16",
  CAST(q.c0 AS NUMERIC(9, 3)) AS quad_c0, CAST(q.c1 AS NUMERIC(9, 4)) AS quad_c1,
  CAST(q.c2 AS NUMERIC(9, 5)) AS quad_c2, q.predicted_a AS "PARABOLA AT DAY 14.5",
  q.predicted_b AS "PARABOLA AT DAY 16"
FROM sensor s
  CROSS JOIN sensor_trend(s.id, 1, TIMESTAMP '2024-03-04 00:00:00', 14.5, 16) l
  CROSS JOIN sensor_trend(s.id, 2, TIMESTAMP '2024-03-04 00:00:00', 14.5, 16) q
ORDER BY s.id;
