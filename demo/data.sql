/*
 * Sample data, made deterministically: two weeks of readings from four sensors, one every 30
 * minutes with a few seconds of jitter, from 2024-03-04 00:00. Noise comes from a fixed linear
 * congruential generator, so every run loads the same rows. About one reading in 97 is missing
 * (NULL), as happens when a sensor drops out.
 *
 *   boiler-temp   supply temperature: rising slowly, with a daily cycle
 *   hall-power    power drawn: a trend that rises and levels off, and a daily cycle
 *   cellar-rh     relative humidity: falling slowly
 *   roof-wind     wind speed: mostly calm with gusts (a skewed distribution)
 */
INSERT INTO sensor VALUES (1, 'boiler-temp', 'degC');
INSERT INTO sensor VALUES (2, 'hall-power', 'W');
INSERT INTO sensor VALUES (3, 'cellar-rh', '%');
INSERT INTO sensor VALUES (4, 'roof-wind', 'm/s');
COMMIT;

SET TERM ^;
EXECUTE BLOCK
AS
  DECLARE seed BIGINT = 20240304;
  DECLARE slot INTEGER;
  DECLARE sensor_id INTEGER;
  DECLARE d DOUBLE PRECISION;
  DECLARE cycle DOUBLE PRECISION;
  DECLARE u DOUBLE PRECISION;
  DECLARE u2 DOUBLE PRECISION;
  DECLARE v DOUBLE PRECISION;
  DECLARE jitter INTEGER;
  DECLARE start_at TIMESTAMP = TIMESTAMP '2024-03-04 00:00:00';
BEGIN
  slot = 0;
  WHILE (slot < 14 * 48) DO
  BEGIN
    d = slot / 48e0;
    cycle = SIN(2 * PI() * (d - 0.375e0));
    sensor_id = 1;
    WHILE (sensor_id <= 4) DO
    BEGIN
      seed = MOD(seed * 1103515245 + 12345, 2147483648);
      u = seed / 2147483648e0;
      seed = MOD(seed * 1103515245 + 12345, 2147483648);
      u2 = seed / 2147483648e0;
      jitter = CAST(u2 * 40 AS INTEGER) - 20;
      IF (sensor_id = 1) THEN
        v = 61 + 0.6e0 * d + 4 * cycle + 3 * (u - 0.5e0);
      ELSE IF (sensor_id = 2) THEN
        v = 900 + 95 * d - 4.5e0 * d * d + 250 * cycle + 160 * (u - 0.5e0);
      ELSE IF (sensor_id = 3) THEN
        v = 72 - 0.45e0 * d + 1.5e0 * cycle + 4 * (u - 0.5e0);
      ELSE
        v = 2.5e0 * LN(1 / (1 - u * 0.999e0)) + 0.5e0;
      IF (MOD(slot * 7 + sensor_id * 13, 97) = 0) THEN
        v = NULL;
      INSERT INTO reading (sensor_id, taken_at, val)
        VALUES (:sensor_id, DATEADD(:slot * 1800 + :jitter SECOND TO :start_at), :v);
      sensor_id = sensor_id + 1;
    END
    slot = slot + 1;
  END
END^
SET TERM ;^
COMMIT;
