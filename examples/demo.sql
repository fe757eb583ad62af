-- A small demo database for ./run.sh.
CREATE TABLE items (
    id      INTEGER PRIMARY KEY,
    name    VARCHAR(40) NOT NULL,
    price   DOUBLE,
    added   TIMESTAMP,
    note    VARCHAR(80)
);
INSERT INTO items VALUES (1, 'kettle', 24.5, '2026-01-12 09:30:00', 'steel');
INSERT INTO items VALUES (2, 'teapot', 18.0, '2026-02-03 14:05:00', NULL);
INSERT INTO items VALUES (3, 'mug', 4.25, '2026-03-21 08:00:00', 'blue; glazed');
INSERT INTO items VALUES (4, 'tray', 12.75, '2026-05-30 17:45:00', NULL);
INSERT INTO items VALUES (5, 'spoon', 1.5, '2026-07-04 11:15:00', 'set of 6');
