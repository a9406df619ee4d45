/* The demo's tables: sensors and their time-stamped readings. */
CREATE TABLE sensor (
  id INTEGER NOT NULL PRIMARY KEY,
  name VARCHAR(20) NOT NULL,
  unit VARCHAR(10) NOT NULL
);

CREATE TABLE reading (
  sensor_id INTEGER NOT NULL REFERENCES sensor (id),
  taken_at TIMESTAMP NOT NULL,
  val DOUBLE PRECISION
);
CREATE INDEX reading_sensor ON reading (sensor_id, taken_at);
COMMIT;
