-- What SQL does with the calls it is given. The select list of a query that returns rows is
-- evaluated right to left, while PSQL's SELECT ... INTO evaluates it left to right; a column
-- of a derived table that calls a function is called again at each reference; an argument that
-- is not an INTEGER is converted to one before the call, so that a converted handle looks like
-- an empty series and one out of INTEGER's range fails before the library sees it.
SET LIST ON;

CREATE TABLE kept_handle (h INTEGER);
COMMIT;
INSERT INTO kept_handle SELECT StatInit() FROM RDB$DATABASE;

-- Right to left: the third StatAdd stores first (index 0), the first stores last (index 2).
SELECT StatAdd(h, 10) AS add_10, StatAdd(h, 20) AS add_20, StatAdd(h, 30) AS add_30
FROM kept_handle;
SELECT StatGetItem(h, 0) AS item_0, StatGetItem(h, 2) AS item_2 FROM kept_handle;
-- The count beside the free: StatFree runs first, so the count is that of a dead handle.
SELECT StatCount(h) AS n, StatFree(h) AS freed FROM kept_handle;
SELECT StatCount(h) AS n_after FROM kept_handle;

SET TERM ^;
-- PSQL: SELECT ... INTO evaluates the same lists left to right.
EXECUTE BLOCK RETURNS (add_10 INTEGER, add_20 INTEGER, add_30 INTEGER, n INTEGER,
  freed INTEGER)
AS
  DECLARE h INTEGER;
BEGIN
  h = StatInit();
  SELECT StatAdd(:h, 10), StatAdd(:h, 20), StatAdd(:h, 30) FROM RDB$DATABASE
    INTO :add_10, :add_20, :add_30;
  SELECT StatCount(:h), StatFree(:h) FROM RDB$DATABASE INTO :n, :freed;
  SUSPEND;
END^
SET TERM ;^

-- A derived table's StatInit() is called once per reference: three series, each holding at
-- most the one value added through it, and none of them can be freed (no handle is kept).
SELECT StatAdd(h, 10) AS add_10, StatAdd(h, 20) AS add_20, StatCount(h) AS n
FROM (SELECT StatInit() AS h FROM RDB$DATABASE);

SET TERM ^;
-- Handles converted to INTEGER by the server: a string of digits, a fraction (rounded to an
-- integer). Neither names the live series; both get the neutral answer.
EXECUTE BLOCK RETURNS (from_string INTEGER, from_fraction INTEGER, count_of_live INTEGER)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 1);
  from_string = StatCount('123');
  from_fraction = StatCount(-1.5);
  count_of_live = StatCount(h);
  i = StatFree(h);
  SUSPEND;
END^
SET TERM ;^

-- 3,000,000,000 does not fit an INTEGER: the conversion fails before the call.
SELECT StatCount(3000000000) AS out_of_range FROM RDB$DATABASE;

SELECT 'still up' AS server FROM RDB$DATABASE;
