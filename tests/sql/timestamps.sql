-- Time stamps through SQL: a TIMESTAMP is stored as its day value (days since 1858-11-17, the
-- server's day zero, plus the fraction of the day) and results come back as TIMESTAMP values.
SET LIST ON;

CREATE TABLE visit (
  room VARCHAR(10) NOT NULL,
  at_time TIMESTAMP
);
COMMIT;

INSERT INTO visit VALUES ('lab', TIMESTAMP '2024-03-01 08:00:00');
INSERT INTO visit VALUES ('lab', TIMESTAMP '2024-03-01 09:30:00');
INSERT INTO visit VALUES ('lab', NULL);
INSERT INTO visit VALUES ('lab', TIMESTAMP '2024-03-02 17:15:00');
INSERT INTO visit VALUES ('lab', TIMESTAMP '2024-03-01 10:00:00');
INSERT INTO visit VALUES ('hall', TIMESTAMP '1999-12-31 23:00:00');
INSERT INTO visit VALUES ('hall', TIMESTAMP '2000-01-01 01:00:00');
COMMIT;

SET TERM ^;
CREATE PROCEDURE visit_times (room_name VARCHAR(10))
RETURNS (n INTEGER, mean_time TIMESTAMP, median_time TIMESTAMP, first_sorted TIMESTAMP,
  last_sorted TIMESTAMP)
AS
  DECLARE h INTEGER;
  DECLARE t TIMESTAMP;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  FOR SELECT at_time FROM visit WHERE room = :room_name INTO :t DO
    i = StatAddTimeStamp(h, t);
  n = StatCount(h);
  mean_time = StatMeanTimeStamp(h);
  median_time = StatMedianTimeStamp(h);
  -- The median sorted the series: the earliest and latest time now stand first and last.
  first_sorted = StatGetItemTimeStamp(h, 0);
  last_sorted = StatGetItemTimeStamp(h, n - 1);
  i = StatFree(h);
  SUSPEND;
END^
SET TERM ;^
COMMIT;

-- Mean and median of a TIMESTAMP column (the NULL is skipped); the mean of the hall's two
-- visits is midnight, across the change of year.
SELECT r.room, v.*
FROM (SELECT DISTINCT room FROM visit) r CROSS JOIN visit_times(r.room) v
ORDER BY r.room;

-- The same means from the server's own arithmetic, to the millisecond.
SELECT room,
  DATEADD(CAST(AVG(CAST(DATEDIFF(MILLISECOND FROM TIMESTAMP '2000-01-01 00:00:00' TO at_time)
    AS DOUBLE PRECISION)) AS BIGINT) MILLISECOND TO TIMESTAMP '2000-01-01 00:00:00') AS mean_time
FROM visit
GROUP BY room
ORDER BY room;

SET TERM ^;
-- Round trips. The day value of noon is exact and comes back unchanged; other times may come
-- back one ten-thousandth of a second short, since the way back truncates.
EXECUTE BLOCK RETURNS (stored TIMESTAMP, day_value DOUBLE PRECISION, read_back TIMESTAMP)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  FOR SELECT t FROM (
      SELECT TIMESTAMP '1858-11-17 00:00:00' AS t FROM RDB$DATABASE
      UNION ALL SELECT TIMESTAMP '1858-11-17 12:00:00' FROM RDB$DATABASE
      UNION ALL SELECT TIMESTAMP '1858-11-16 12:00:00' FROM RDB$DATABASE
      UNION ALL SELECT TIMESTAMP '2023-02-25 12:00:00' FROM RDB$DATABASE
      UNION ALL SELECT TIMESTAMP '2023-02-25 00:00:00.0001' FROM RDB$DATABASE
      UNION ALL SELECT TIMESTAMP '2023-02-25 00:00:00.0003' FROM RDB$DATABASE
      UNION ALL SELECT TIMESTAMP '2023-02-25 23:59:59.9000' FROM RDB$DATABASE
      UNION ALL SELECT TIMESTAMP '2023-02-25 23:59:59.9999' FROM RDB$DATABASE
      UNION ALL SELECT TIMESTAMP '1858-11-16 00:00:00.0001' FROM RDB$DATABASE
      UNION ALL SELECT TIMESTAMP '0001-01-01 00:00:00' FROM RDB$DATABASE
      UNION ALL SELECT TIMESTAMP '9999-12-31 23:59:59.9999' FROM RDB$DATABASE) INTO :stored DO
  BEGIN
    i = StatAddTimeStamp(h, stored);
    day_value = StatGetItem(h, i);
    read_back = StatGetItemTimeStamp(h, i);
    SUSPEND;
  END
  i = StatFree(h);
END^

-- Any series can be read as time stamps: the mean of day 10 and day 11 is noon of day 10; the
-- median of days 12, 10, 11 is day 11 and leaves the series sorted.
EXECUTE BLOCK RETURNS (mean_10_11 TIMESTAMP, median_12_10_11 TIMESTAMP, first_after_median TIMESTAMP,
  day_1_25 TIMESTAMP, day_minus_1_75 TIMESTAMP, day_1e30 TIMESTAMP, past_end TIMESTAMP)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 10e0);
  i = StatAdd(h, 11e0);
  mean_10_11 = StatMeanTimeStamp(h);
  i = StatClear(h);
  i = StatAdd(h, 12e0);
  i = StatAdd(h, 10e0);
  i = StatAdd(h, 11e0);
  median_12_10_11 = StatMedianTimeStamp(h);
  first_after_median = StatGetItemTimeStamp(h, 0);
  i = StatClear(h);
  i = StatAdd(h, 1.25e0);
  i = StatAdd(h, -1.75e0);
  i = StatAdd(h, 1e30);
  day_1_25 = StatGetItemTimeStamp(h, 0);
  day_minus_1_75 = StatGetItemTimeStamp(h, 1);
  day_1e30 = StatGetItemTimeStamp(h, 2);
  past_end = StatGetItemTimeStamp(h, 3);
  i = StatFree(h);
  SUSPEND;
END^

-- Handle 0 and an empty series answer day 0 at midnight.
EXECUTE BLOCK RETURNS (mean_zero TIMESTAMP, median_zero TIMESTAMP, item_zero TIMESTAMP,
  mean_empty TIMESTAMP, median_empty TIMESTAMP, add_zero INTEGER)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  mean_zero = StatMeanTimeStamp(0);
  median_zero = StatMedianTimeStamp(0);
  item_zero = StatGetItemTimeStamp(0, 0);
  add_zero = StatAddTimeStamp(0, TIMESTAMP '2024-01-01 00:00:00');
  h = StatInit();
  mean_empty = StatMeanTimeStamp(h);
  median_empty = StatMedianTimeStamp(h);
  i = StatFree(h);
  SUSPEND;
END^
SET TERM ;^

-- A day value beyond the year 9999 makes a time stamp that the server cannot show.
SET TERM ^;
EXECUTE BLOCK RETURNS (far_future TIMESTAMP)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 5000000e0);
  far_future = StatGetItemTimeStamp(h, 0);
  i = StatFree(h);
  SUSPEND;
END^
SET TERM ;^
SELECT 'still up' AS server FROM RDB$DATABASE;
