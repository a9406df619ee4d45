-- A trend line: StatLS fits a polynomial to two series of equal length and StatPoly evaluates
-- the fitted polynomial at new points (its value truncated toward zero to an integer).
SET LIST ON;

CREATE TABLE sample_point (
  x DOUBLE PRECISION NOT NULL,
  y DOUBLE PRECISION NOT NULL
);
COMMIT;

-- y = 1 - 2x + 0.5x^2 at x = 0 .. 8, and a straight line 3 + 2x in a second column set.
INSERT INTO sample_point VALUES (0, 1.0);
INSERT INTO sample_point VALUES (1, -0.5);
INSERT INTO sample_point VALUES (2, -1.0);
INSERT INTO sample_point VALUES (3, -0.5);
INSERT INTO sample_point VALUES (4, 1.0);
INSERT INTO sample_point VALUES (5, 3.5);
INSERT INTO sample_point VALUES (6, 7.0);
INSERT INTO sample_point VALUES (7, 11.5);
INSERT INTO sample_point VALUES (8, 17.0);
COMMIT;

SET TERM ^;
CREATE PROCEDURE fit_points (degree INTEGER, as_line SMALLINT)
RETURNS (coefficients INTEGER, c0 NUMERIC(18, 9), c1 NUMERIC(18, 9), c2 NUMERIC(18, 9),
  at_10 INTEGER, at_20 INTEGER, at_minus_3 INTEGER)
AS
  DECLARE hx INTEGER;
  DECLARE hy INTEGER;
  DECLARE fit INTEGER;
  DECLARE x DOUBLE PRECISION;
  DECLARE y DOUBLE PRECISION;
  DECLARE i INTEGER;
BEGIN
  hx = StatInit();
  hy = StatInit();
  FOR SELECT x, y FROM sample_point ORDER BY x INTO :x, :y DO
  BEGIN
    i = StatAdd(hx, x);
    i = StatAdd(hy, IIF(as_line = 1, 3 + 2 * x, y));
  END
  fit = StatLS(hx, hy, degree);
  coefficients = StatCount(fit);
  c0 = StatGetItem(fit, 0);
  c1 = StatGetItem(fit, 1);
  c2 = StatGetItem(fit, 2);
  at_10 = StatPoly(fit, 10);
  at_20 = StatPoly(fit, 20.5e0);
  at_minus_3 = StatPoly(fit, -3);
  i = StatFree(fit);
  i = StatFree(hx);
  i = StatFree(hy);
  SUSPEND;
END^
SET TERM ;^
COMMIT;

-- The line 3 + 2x, fitted with degree 1: at 10 it is 23, at 20.5 it is 44, at -3 it is -3.
SELECT * FROM fit_points(1, 1);
-- The parabola, fitted with degree 2: 1 - 2x + 0.5x^2 is 31 at 10, 170.125 at 20.5, 11.5 at -3,
-- which StatPoly truncates to 31, 170 and 11.
SELECT * FROM fit_points(2, 0);
-- The parabola's best straight line: y = -11/3 + 2x, at -3 it is -9.67, truncated toward zero
-- to -9.
SELECT * FROM fit_points(1, 0);

SET TERM ^;
-- No fit for series of unequal length, for a missing series or when every x is the same
-- (singular normal equations); StatPoly of a missing series is 0, of a constant series the
-- constant truncated.
EXECUTE BLOCK RETURNS (unequal INTEGER, missing INTEGER, singular INTEGER, poly_missing INTEGER,
  poly_constant INTEGER, poly_negative INTEGER)
AS
  DECLARE hx INTEGER;
  DECLARE hy INTEGER;
  DECLARE i INTEGER;
BEGIN
  hx = StatInit();
  hy = StatInit();
  i = StatAdd(hx, 1e0);
  i = StatAdd(hx, 1e0);
  i = StatAdd(hx, 1e0);
  i = StatAdd(hy, 2e0);
  i = StatAdd(hy, 3e0);
  unequal = StatLS(hx, hy, 1);
  missing = StatLS(0, hy, 1);
  i = StatAdd(hy, 4e0);
  singular = StatLS(hx, hy, 1);
  poly_missing = StatPoly(0, 1e0);
  i = StatClear(hy);
  i = StatAdd(hy, 7.9e0);
  poly_constant = StatPoly(hy, 123e0);
  i = StatClear(hy);
  i = StatAdd(hy, -7.9e0);
  poly_negative = StatPoly(hy, 123e0);
  i = StatFree(hx);
  i = StatFree(hy);
  SUSPEND;
END^
SET TERM ;^
