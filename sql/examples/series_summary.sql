/*
 * Example: the usual shape of stored procedures over qal_stat, in two parts. This one is the
 * owner's: it creates the table ORDERS, the function poly_value and two procedures, and grants
 * the role QAL_STAT_USER what an application needs to use them. Run it as the database's owner
 * or SYSDBA, after the functions are declared (qal_stat.sql or qal_stat_udr.sql) and
 * qal_stat_grant.sql has made the role:
 *     isql-fb -bail -i series_summary.sql localhost:/path/to/database.fdb
 * series_summary_queries.sql is the application's part: it adds sample rows and calls the
 * procedures, and needs nothing but the role (GRANT QAL_STAT_USER TO USER alice):
 *     isql-fb -bail -user alice -role QAL_STAT_USER -i series_summary_queries.sql localhost:...
 *
 * A procedure creates its series, adds one value per row, asks for what it needs and frees the
 * series before it returns; the handle is an ordinary INTEGER variable. A WHEN ANY handler at
 * the end of the procedure frees the series and re-raises the error: a series lives in the
 * server process until StatFree releases it, so an error (a division by zero, an EXCEPTION, a
 * refused infinite result) that skipped the StatFree calls would leave it behind. The variables
 * start at 0 and StatFree of 0, or of a handle freed already, does nothing, so the handler may
 * free every series whether or not it was made. The UDR module also frees whatever a
 * connection's calls made when that connection ends (even a killed client or a cancelled
 * statement, where no handler runs); the legacy module cannot tell connections apart.
 *
 * Two results that surprise at first:
 *  - A time stamp comes back as its day value converted back, truncated to the tick (1/10000
 *    s): for about half of all whole-second inputs that is one tick early, so the median of a
 *    single 10:00:00 is 09:59:59.9999. Round when whole seconds are wanted (customer_summary).
 *  - StatPoly answers an INTEGER, the polynomial's value truncated toward zero (22.37 gives 22).
 *    poly_value below evaluates the same coefficients as a DOUBLE PRECISION.
 */
CREATE TABLE orders (
  customer VARCHAR(20) NOT NULL,
  ordered_at TIMESTAMP NOT NULL,
  amount DOUBLE PRECISION
);
COMMIT;
GRANT SELECT, INSERT ON orders TO ROLE QAL_STAT_USER;
COMMIT;

SET TERM ^;

/* The polynomial whose coefficients are the values of a series (value i belongs to x^i, as
   StatLS makes them) at x, by Horner's rule in DOUBLE PRECISION: what StatPoly computes before
   it truncates to an integer, up to rounding. 0 for a handle that names no series. */
CREATE FUNCTION poly_value (coefficients INTEGER, x DOUBLE PRECISION)
RETURNS DOUBLE PRECISION
AS
  DECLARE k INTEGER;
  DECLARE result DOUBLE PRECISION = 0;
BEGIN
  k = StatCount(coefficients) - 1;
  WHILE (k >= 0) DO
  BEGIN
    result = result * x + StatGetItem(coefficients, k);
    k = k - 1;
  END
  RETURN result;
END^

/* Count, mean, sample standard deviation and median of a customer's amounts (NULLs skipped),
   and the median order time, also rounded to the nearest second. */
CREATE PROCEDURE customer_summary (who VARCHAR(20))
RETURNS (n INTEGER, mean DOUBLE PRECISION, std_dev_sel DOUBLE PRECISION,
  median DOUBLE PRECISION, median_ordered_at TIMESTAMP, median_ordered_at_s TIMESTAMP)
AS
  DECLARE h INTEGER = 0;
  DECLARE ht INTEGER = 0;
  DECLARE v DOUBLE PRECISION;
  DECLARE t TIMESTAMP;
  DECLARE midnight TIMESTAMP;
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
  midnight = CAST(CAST(median_ordered_at AS DATE) AS TIMESTAMP);
  median_ordered_at_s = DATEADD(DATEDIFF(SECOND FROM midnight
    TO DATEADD(500 MILLISECOND TO median_ordered_at)) SECOND TO midnight);
  i = StatFree(h);
  i = StatFree(ht);
  SUSPEND;
  WHEN ANY DO
  BEGIN
    i = StatFree(h);
    i = StatFree(ht);
    EXCEPTION;
  END
END^

/* A straight-line trend of a customer's amounts over days since their first order, and the
   amount it predicts a given number of days after that first order: as StatPoly answers it
   (an integer, truncated) and as a DOUBLE PRECISION. */
CREATE PROCEDURE customer_trend (who VARCHAR(20), days_ahead DOUBLE PRECISION)
RETURNS (intercept DOUBLE PRECISION, per_day DOUBLE PRECISION, predicted INTEGER,
  predicted_value DOUBLE PRECISION)
AS
  DECLARE hx INTEGER = 0;
  DECLARE hy INTEGER = 0;
  DECLARE fit INTEGER = 0;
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
  predicted_value = poly_value(fit, days_ahead);
  i = StatFree(fit);
  i = StatFree(hx);
  i = StatFree(hy);
  SUSPEND;
  WHEN ANY DO
  BEGIN
    i = StatFree(fit);
    i = StatFree(hx);
    i = StatFree(hy);
    EXCEPTION;
  END
END^

SET TERM ;^
COMMIT;

/* What the role's members may call. A caller without the role (or a procedure called by one)
   needs EXECUTE on the functions itself: qal_stat_grant PROCEDURE customer_summary, ... */
GRANT EXECUTE ON PROCEDURE customer_summary TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON PROCEDURE customer_trend TO ROLE QAL_STAT_USER;
GRANT EXECUTE ON FUNCTION poly_value TO ROLE QAL_STAT_USER;
COMMIT;
