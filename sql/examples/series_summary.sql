/*
 * Example: the usual shape of a stored procedure over qal_stat. Declare the functions first
 * (qal_stat.sql), then run this script in a database that has a table like ORDERS below.
 *
 * A procedure creates a series, adds one value per row, asks for what it needs and frees the
 * series before it returns; the handle is an ordinary INTEGER variable.
 */
CREATE TABLE orders (
  customer VARCHAR(20) NOT NULL,
  ordered_at TIMESTAMP NOT NULL,
  amount DOUBLE PRECISION
);
COMMIT;

SET TERM ^;

/* Count, mean, sample standard deviation and median of a customer's amounts; NULLs skipped. */
CREATE PROCEDURE customer_summary (who VARCHAR(20))
RETURNS (n INTEGER, mean DOUBLE PRECISION, std_dev_sel DOUBLE PRECISION,
  median DOUBLE PRECISION, median_ordered_at TIMESTAMP)
AS
  DECLARE h INTEGER;
  DECLARE ht INTEGER;
  DECLARE v DOUBLE PRECISION;
  DECLARE t TIMESTAMP;
  DECLARE i INTEGER;
BEGIN
  h = StatInit();
  ht = StatInit();
  FOR SELECT amount, ordered_at FROM orders WHERE customer = :who INTO :v, :t DO
  BEGIN
    i = StatAdd(h, v);
    i = StatAddTimeStamp(ht, t);
  END
  n = StatCount(h);
  mean = StatMean(h);
  std_dev_sel = StatStdDevSel(h);
  median = StatMedian(h);
  median_ordered_at = StatMedianTimeStamp(ht);
  i = StatFree(h);
  i = StatFree(ht);
  SUSPEND;
END^

/* A straight-line trend of a customer's amounts over days since their first order, and the
   amount it predicts a given number of days after that first order. */
CREATE PROCEDURE customer_trend (who VARCHAR(20), days_ahead DOUBLE PRECISION)
RETURNS (intercept DOUBLE PRECISION, per_day DOUBLE PRECISION, predicted INTEGER)
AS
  DECLARE hx INTEGER;
  DECLARE hy INTEGER;
  DECLARE fit INTEGER;
  DECLARE first_at TIMESTAMP;
  DECLARE t TIMESTAMP;
  DECLARE v DOUBLE PRECISION;
  DECLARE i INTEGER;
BEGIN
  SELECT MIN(ordered_at) FROM orders WHERE customer = :who INTO :first_at;
  hx = StatInit();
  hy = StatInit();
  FOR SELECT ordered_at, amount FROM orders WHERE customer = :who AND amount IS NOT NULL
    INTO :t, :v DO
  BEGIN
    i = StatAdd(hx, DATEDIFF(SECOND FROM first_at TO t) / 86400e0);
    i = StatAdd(hy, v);
  END
  fit = StatLS(hx, hy, 1);  -- 0 when there are too few points: the results below are then 0
  intercept = StatGetItem(fit, 0);
  per_day = StatGetItem(fit, 1);
  predicted = StatPoly(fit, days_ahead);
  i = StatFree(fit);
  i = StatFree(hx);
  i = StatFree(hy);
  SUSPEND;
END^

SET TERM ;^
COMMIT;

/* Usage:
     SELECT * FROM customer_summary('ACME');
     SELECT * FROM customer_trend('ACME', 30);
*/
