/*
 * Example, the application's part: sample rows and the procedures of series_summary.sql, run by
 * a user who holds nothing but the role QAL_STAT_USER (series_summary.sql grants the role what
 * this needs):
 *     isql-fb -bail -user alice -role QAL_STAT_USER -i series_summary_queries.sql localhost:...
 * On Firebird 3 the connection must name the role; on Firebird 4 and later a role granted with
 * GRANT DEFAULT QAL_STAT_USER TO USER alice is active without naming it.
 */
SET LIST ON;

INSERT INTO orders VALUES ('ACME', '2026-01-05 10:00:00', 10);
INSERT INTO orders VALUES ('ACME', '2026-01-06 10:00:00', 12.5);
INSERT INTO orders VALUES ('ACME', '2026-01-08 10:00:00', NULL);
INSERT INTO orders VALUES ('ACME', '2026-01-09 10:00:00', 22.37);
INSERT INTO orders VALUES ('SOLO', '2026-01-05 10:00:00', 7);
COMMIT;

/* Count, mean, sample standard deviation and median of ACME's amounts (the NULL is skipped),
   and the median order time: as the function answers it (2026-01-07 09:59:59.9999) and
   rounded to the second (10:00:00). */
SELECT * FROM customer_summary('ACME');

/* ACME's straight-line trend and the amount it predicts 30 days after the first order: as
   StatPoly answers it (an integer, truncated) and as a DOUBLE PRECISION (poly_value). */
SELECT * FROM customer_trend('ACME', 30);
