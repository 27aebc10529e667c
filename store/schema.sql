-- The app's local database: the signed-in user, favourites, the meal
-- planner and the shopping list. Each table is named after its record type
-- and each column after a field of that record, in the record's order.
-- The build turns this file into the prepared empty database that the app
-- copies into its data folder at first start.

CREATE TABLE bz_user (
    userid TEXT PRIMARY KEY NOT NULL,
    username TEXT,
    email TEXT,
    postcode TEXT,
    phonenumber TEXT,
    measuring INTEGER,
    verified INTEGER,
    verifieddate TEXT
);

CREATE TABLE bz_favs (
    id INTEGER PRIMARY KEY NOT NULL,
    name TEXT,
    image TEXT
);

CREATE TABLE bz_tocook (
    id INTEGER PRIMARY KEY NOT NULL,
    name TEXT,
    image TEXT
);

CREATE TABLE bz_shopping (
    id INTEGER PRIMARY KEY NOT NULL,
    item INTEGER,
    recipeid INTEGER,
    type TEXT,
    optional TEXT,
    value REAL,
    name TEXT,
    state INTEGER,
    category TEXT
);

-- Shopping insertions look rows up by ingredient and recipe.
CREATE INDEX bz_shopping_item_recipe ON bz_shopping (item, recipeid);

CREATE TABLE bz_shopping_plural (
    id INTEGER PRIMARY KEY NOT NULL,
    item INTEGER,
    plural TEXT
);
