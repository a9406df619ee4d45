/*
 * The live-server test's data: 8 clients with 4,000 rows each, and the stored procedure every
 * client runs on its own rows. The values differ per client, so that a series that reached
 * another client's rows or results would show.
 */
CREATE TABLE sample (
  client INTEGER NOT NULL,
  k INTEGER NOT NULL,
  x DOUBLE PRECISION NOT NULL,
  y DOUBLE PRECISION,
  taken_at TIMESTAMP NOT NULL
);
COMMIT;

SET TERM ^;
EXECUTE BLOCK
AS
  DECLARE c INTEGER = 1;
  DECLARE k INTEGER;
  DECLARE seed BIGINT = 7;
  DECLARE u DOUBLE PRECISION;
BEGIN
  WHILE (c <= 8) DO
  BEGIN
    k = 0;
    WHILE (k < 4000) DO
    BEGIN
      seed = MOD(seed * 1103515245 + 12345, 2147483648);
      u = seed / 2147483648e0;
      INSERT INTO sample VALUES (:c, :k, :k / 100e0,
        IIF(MOD(:k, 101) = 0, NULL, :c * 10 + :k / 100e0 * :c - :k * :k / 1e6 + 5 * :u),
        DATEADD(:k * 60 + :c SECOND TO TIMESTAMP '2025-06-01 00:00:00'));
      k = k + 1;
    END
    c = c + 1;
  END
END^

/*
 * One client's report: statistics of y, a degree-2 trend of y against x, and the mean and
 * median reading time, computed through series that only this call uses. Runs the whole
 * report `rounds` times and answers the last round, so that clients overlap for a while.
 */
CREATE PROCEDURE client_report (client INTEGER, rounds INTEGER)
RETURNS (n INTEGER, mean DOUBLE PRECISION, std_dev_sel DOUBLE PRECISION,
  median DOUBLE PRECISION, skew DOUBLE PRECISION, moment3 DOUBLE PRECISION,
  c0 DOUBLE PRECISION, c1 DOUBLE PRECISION, c2 DOUBLE PRECISION, predicted INTEGER,
  mean_at TIMESTAMP, median_at TIMESTAMP)
AS
  DECLARE hx INTEGER;
  DECLARE hy INTEGER;
  DECLARE ht INTEGER;
  DECLARE fit INTEGER;
  DECLARE x DOUBLE PRECISION;
  DECLARE y DOUBLE PRECISION;
  DECLARE t TIMESTAMP;
  DECLARE r INTEGER = 0;
  DECLARE i INTEGER;
BEGIN
  WHILE (r < rounds) DO
  BEGIN
    hx = StatInit();
    hy = StatInitEx(16);
    ht = StatInit();
    FOR SELECT x, y, taken_at FROM sample WHERE client = :client AND y IS NOT NULL ORDER BY k
      INTO :x, :y, :t DO
    BEGIN
      i = StatAdd(hx, x);
      i = StatAdd(hy, y);
      i = StatAddTimeStamp(ht, t);
    END
    fit = StatLS(hx, hy, 2);
    c0 = StatGetItem(fit, 0);
    c1 = StatGetItem(fit, 1);
    c2 = StatGetItem(fit, 2);
    predicted = StatPoly(fit, 50e0);
    i = StatFree(fit);
    n = StatCount(hy);
    mean = StatMean(hy);
    std_dev_sel = StatStdDevSel(hy);
    skew = StatSkew(hy);
    moment3 = StatCentralMoment(hy, 3);
    median = StatMedian(hy);
    mean_at = StatMeanTimeStamp(ht);
    median_at = StatMedianTimeStamp(ht);
    i = StatFree(hx);
    i = StatFree(hy);
    i = StatFree(ht);
    r = r + 1;
  END
  SUSPEND;
END^
SET TERM ;^
COMMIT;
