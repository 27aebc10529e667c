-- A small schema for the build-time prepared database test.
CREATE TABLE test_notes (
    id INTEGER PRIMARY KEY,
    title TEXT,
    rating REAL
);

CREATE TABLE test_tags (
    id INTEGER PRIMARY KEY,
    note INTEGER,
    tag TEXT
);
