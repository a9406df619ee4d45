-- What the server does with a result that is not finite: the central moment of a negative order
-- of a series with a zero deviation is positive infinity, and so is the raw moment of a
-- negative order of a series holding 0; two values of 1e308 overflow the mean's double running
-- sum, and the variance and skewness about that infinite mean are NaN. The server refuses such
-- a result with an error (one text for an infinity, another for a NaN); the series is left as
-- it was and later calls go on.
SET LIST ON;

SET TERM ^;
CREATE PROCEDURE moment_of_123 (k INTEGER)
RETURNS (central DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 1e0);
  i = StatAdd(h, 2e0);
  i = StatAdd(h, 3e0);
  central = StatCentralMoment(h, k);
  i = StatFree(h);
  SUSPEND;
END^
SET TERM ;^
COMMIT;

-- Order -1 of 1, 2, 3: the mean 2 gives a zero deviation.
SELECT central FROM moment_of_123(-1);
-- Order -2 likewise.
SELECT central FROM moment_of_123(-2);
-- A finite order is answered as usual afterwards.
SELECT central FROM moment_of_123(2);

SET TERM ^;
-- The raw moment of order -1 of a series holding 0.0, caught inside PSQL.
EXECUTE BLOCK RETURNS (outcome VARCHAR(60), count_after INTEGER, mean_after DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
  DECLARE m DOUBLE PRECISION;
BEGIN
  h = StatInit();
  i = StatAdd(h, 0e0);
  i = StatAdd(h, 4e0);
  BEGIN
    m = StatCommonMoment(h, -1);
    outcome = 'answered ' || m;
    WHEN ANY DO
      outcome = 'refused with SQLCODE ' || SQLCODE;
  END
  count_after = StatCount(h);
  mean_after = StatMean(h);
  i = StatFree(h);
  SUSPEND;
END^
SET TERM ;^

SET TERM ^;
-- The mean of 1e308 and 1e308 is infinite; the variance and skewness about it are NaN.
CREATE PROCEDURE of_two_huge (what VARCHAR(10))
RETURNS (result DOUBLE PRECISION)
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  i = StatAdd(h, 1e308);
  i = StatAdd(h, 1e308);
  IF (what = 'mean') THEN
    result = StatMean(h);
  ELSE IF (what = 'variance') THEN
    result = StatVariance(h);
  ELSE
    result = StatSkew(h);
  i = StatFree(h);
  SUSPEND;
END^
SET TERM ;^
COMMIT;

SELECT result FROM of_two_huge('mean');
SELECT result FROM of_two_huge('variance');
SELECT result FROM of_two_huge('skew');

SET TERM ^;
-- The NaN variance caught inside PSQL.
EXECUTE BLOCK RETURNS (outcome VARCHAR(60))
AS
  DECLARE h INTEGER;
  DECLARE i INTEGER;
  DECLARE m DOUBLE PRECISION;
BEGIN
  h = StatInit();
  i = StatAdd(h, 1e308);
  i = StatAdd(h, 1e308);
  BEGIN
    m = StatVariance(h);
    outcome = 'answered ' || m;
    WHEN ANY DO
      outcome = 'refused with SQLCODE ' || SQLCODE;
  END
  i = StatFree(h);
  SUSPEND;
END^
SET TERM ;^

SELECT 'still up' AS server FROM RDB$DATABASE;
