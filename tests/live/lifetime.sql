-- Procedures for the legacy module's lifetime test (run-legacy-lifetime-test).
SET TERM ^;

-- N new series, one row per handle, none freed.
CREATE PROCEDURE new_handles (n INTEGER) RETURNS (h INTEGER) AS
  DECLARE i INTEGER = 0;
BEGIN
  WHILE (i < n) DO
  BEGIN
    h = StatInit();
    SUSPEND;
    i = i + 1;
  END
END^

-- N series that no StatFree reaches; the first holds one value. Answers that first handle.
CREATE PROCEDURE leak (n INTEGER) RETURNS (first_handle INTEGER) AS
  DECLARE i INTEGER = 0;
  DECLARE h INTEGER;
  DECLARE r INTEGER;
BEGIN
  first_handle = StatInit();
  r = StatAdd(first_handle, 1.0);
  i = 1;
  WHILE (i < n) DO
  BEGIN
    h = StatInit();
    i = i + 1;
  END
  SUSPEND;
END^

-- The same, failing at the end as a procedure with a division by zero does: nothing frees them.
CREATE PROCEDURE leak_and_fail (n INTEGER) AS
  DECLARE i INTEGER = 0;
  DECLARE h INTEGER;
BEGIN
  WHILE (i < n) DO
  BEGIN
    h = StatInit();
    i = i + 1;
  END
  i = 1 / (i - i);
END^

SET TERM ;^
COMMIT;
