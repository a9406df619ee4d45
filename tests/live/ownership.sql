/*
 * The ownership test's routines, declared in each of its databases after the functions of the
 * test-only build qal_stat_udr_probe: the two counters that only this build has, and procedures
 * that leave series behind the way real code does.
 */
CREATE FUNCTION QalLiveSeries() RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr_probe!QalLiveSeries' ENGINE UDR;
CREATE FUNCTION QalAttachments() RETURNS INTEGER
  EXTERNAL NAME 'qal_stat_udr_probe!QalAttachments' ENGINE UDR;
COMMIT;

SET TERM ^;
/* A report that fails after StatInit (here a division by zero): it never reaches StatFree. */
CREATE PROCEDURE fail_after_init(n INTEGER)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER = 0;
  DECLARE x INTEGER;
BEGIN
  h = StatInit();
  WHILE (i < n) DO
  BEGIN
    x = StatAdd(h, i);
    i = i + 1;
  END
  x = 1 / (n - n);
END^

/* `times` such failures, each caught, as an application that logs the error and goes on. */
CREATE PROCEDURE fail_many(times INTEGER, n INTEGER) RETURNS (failures INTEGER)
AS
  DECLARE i INTEGER = 0;
BEGIN
  failures = 0;
  WHILE (i < times) DO
  BEGIN
    BEGIN
      EXECUTE PROCEDURE fail_after_init(:n);
      WHEN ANY DO failures = failures + 1;
    END
    i = i + 1;
  END
  SUSPEND;
END^

/* `times` series of `n` values, none freed. */
CREATE PROCEDURE leak(times INTEGER, n INTEGER) RETURNS (made INTEGER)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
  DECLARE x INTEGER;
BEGIN
  made = 0;
  WHILE (made < times) DO
  BEGIN
    h = StatInit();
    i = 0;
    WHILE (i < n) DO
    BEGIN
      x = StatAdd(h, i);
      i = i + 1;
    END
    IF (h <> 0) THEN made = made + 1;
  END
  SUSPEND;
END^

/* Leaves a series of 1,000 values behind every millisecond or so for `seconds` seconds. */
CREATE PROCEDURE busy_for(seconds INTEGER) RETURNS (made INTEGER)
AS
  DECLARE started TIMESTAMP;
  DECLARE h INTEGER;
  DECLARE i INTEGER;
  DECLARE x INTEGER;
BEGIN
  started = CAST('NOW' AS TIMESTAMP);
  made = 0;
  WHILE (DATEDIFF(MILLISECOND FROM started TO CAST('NOW' AS TIMESTAMP)) < seconds * 1000) DO
  BEGIN
    h = StatInit();
    i = 0;
    WHILE (i < 1000) DO
    BEGIN
      x = StatAdd(h, i);
      i = i + 1;
    END
    made = made + 1;
  END
  SUSPEND;
END^

/* Runs for ten minutes unless stopped. */
CREATE PROCEDURE busy RETURNS (made INTEGER)
AS
BEGIN
  SELECT made FROM busy_for(600) INTO made;
  SUSPEND;
END^
SET TERM ;^
COMMIT;
