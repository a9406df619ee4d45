-- Series lifecycle through SQL: create, add, read back, grow, clear, copy and free.
SET LIST ON;

SET TERM ^;

-- A new series of the default capacity takes 32 values without growing; the 33rd grows it.
-- StatAdd answers the index at which each value was stored.
EXECUTE BLOCK RETURNS (first_index INTEGER, last_index INTEGER, grown_index INTEGER,
  n INTEGER, item0 DOUBLE PRECISION, item32 DOUBLE PRECISION, past_end DOUBLE PRECISION,
  negative_index DOUBLE PRECISION, freed INTEGER)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER = 0;
  DECLARE r INTEGER;
BEGIN
  h = StatInit();
  first_index = StatAdd(h, 0.5e0);
  i = 1;
  WHILE (i < 32) DO
  BEGIN
    last_index = StatAdd(h, i + 0.5e0);
    i = i + 1;
  END
  grown_index = StatAdd(h, 32.5e0);
  n = StatCount(h);
  item0 = StatGetItem(h, 0);
  item32 = StatGetItem(h, 32);
  past_end = StatGetItem(h, 33);
  negative_index = StatGetItem(h, -1);
  freed = StatFree(h);
  SUSPEND;
END^

-- StatInitEx with capacity 1 and with capacity 0: both take values like any other series.
EXECUTE BLOCK RETURNS (capacity INTEGER, created VARCHAR(5), indices VARCHAR(40),
  total DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  FOR SELECT c FROM (SELECT 1 AS c FROM RDB$DATABASE UNION ALL SELECT 0 FROM RDB$DATABASE)
    INTO :capacity DO
  BEGIN
    h = StatInitEx(capacity);
    created = IIF(h <> 0, 'yes', 'no');
    indices = '';
    i = 0;
    WHILE (i < 5) DO
    BEGIN
      indices = indices || StatAdd(h, i * 10e0) || ' ';
      i = i + 1;
    END
    total = StatSum(h);
    i = StatFree(h);
    SUSPEND;
  END
END^

-- StatClear empties the series, keeps it usable and answers the same handle.
EXECUTE BLOCK RETURNS (same_handle VARCHAR(5), count_after_clear INTEGER,
  item0_after_clear DOUBLE PRECISION, index_after_refill INTEGER, mean_after_refill DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 1e0);
  i = StatAdd(h, 2e0);
  i = StatAdd(h, 3e0);
  same_handle = IIF(StatClear(h) = h, 'yes', 'no');
  count_after_clear = StatCount(h);
  item0_after_clear = StatGetItem(h, 0);
  index_after_refill = StatAdd(h, 7e0);
  mean_after_refill = StatMean(h);
  i = StatFree(h);
  SUSPEND;
END^

-- StatDuplicate copies the values; afterwards the two series change independently.
EXECUTE BLOCK RETURNS (distinct_handles VARCHAR(5), copy_count INTEGER, copy_items VARCHAR(60),
  next_copy_index INTEGER, source_count INTEGER, source_mean DOUBLE PRECISION,
  copy_mean DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE c INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 5e0);
  i = StatAdd(h, 1e0);
  i = StatAdd(h, 4e0);
  i = StatAdd(h, 2e0);
  i = StatAdd(h, 3e0);
  c = StatDuplicate(h);
  distinct_handles = IIF(c <> 0 AND c <> h, 'yes', 'no');
  copy_count = StatCount(c);
  copy_items = '';
  i = 0;
  WHILE (i < copy_count) DO
  BEGIN
    copy_items = copy_items || CAST(StatGetItem(c, i) AS NUMERIC(9, 1)) || ' ';
    i = i + 1;
  END
  next_copy_index = StatAdd(c, 100e0);
  i = StatAdd(h, -15e0);
  source_count = StatCount(h);
  source_mean = StatMean(h);
  copy_mean = StatMean(c);
  i = StatFree(c);
  i = StatFree(h);
  SUSPEND;
END^

-- StatFree answers 0, and so does every call on handle 0.
EXECUTE BLOCK RETURNS (free_live INTEGER, free_zero INTEGER, add_zero INTEGER, count_zero INTEGER,
  clear_zero INTEGER, duplicate_zero INTEGER, item_zero DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
BEGIN
  h = StatInit();
  free_live = StatFree(h);
  free_zero = StatFree(0);
  add_zero = StatAdd(0, 1e0);
  count_zero = StatCount(0);
  clear_zero = StatClear(0);
  duplicate_zero = StatDuplicate(0);
  item_zero = StatGetItem(0, 0);
  SUSPEND;
END^

SET TERM ;^
