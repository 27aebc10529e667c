-- The second statement is wrong on purpose: the tool must fail on it.
CREATE TABLE fine (id INTEGER PRIMARY KEY);
CREATE TABEL broken (id INTEGER);
