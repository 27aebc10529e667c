/*
 * Holds the SQL that creates the account tables and hands it to the migrations as numbered steps
 * of one track. PostgresAccountStore relies on the constraints made here, not only on the columns.
 */
#include "server/accounts/PostgresAccountSchema.h"

#include <array>

namespace server::accounts {

namespace {

// The unique email_key decides between two sign-ups for one address: createAccount() inserts with
// ON CONFLICT DO NOTHING and takes a missing row as "already there". ON DELETE CASCADE lets
// deleteAccount() remove sessions and mail codes with a single statement. The limit tables and the
// mail queue have no reference to accounts, so their rows outlive a deleted account. The queue's
// index starts with next_attempt_at and then id, which suits finding the mail that has been due
// longest.
constexpr const char* firstStep = R"sql(
CREATE TABLE accounts (
    id BIGSERIAL PRIMARY KEY,
    user_id TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL,
    email_key TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    display_name TEXT NOT NULL DEFAULT '',
    email_verified INTEGER NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL
);
CREATE TABLE account_sessions (
    id BIGSERIAL PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    id_token_digest TEXT NOT NULL UNIQUE,
    id_expires_at BIGINT NOT NULL,
    refresh_token_digest TEXT NOT NULL UNIQUE,
    refresh_expires_at BIGINT NOT NULL,
    auth_time BIGINT NOT NULL,
    previous_refresh_digest TEXT NOT NULL DEFAULT '',
    previous_refresh_until BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX account_sessions_by_account ON account_sessions(account_id);
CREATE INDEX account_sessions_by_previous_refresh ON account_sessions(previous_refresh_digest)
    WHERE previous_refresh_digest <> '';
CREATE INDEX account_sessions_by_expiry ON account_sessions(refresh_expires_at);
CREATE TABLE account_mail_codes (
    code_digest TEXT PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE INDEX account_mail_codes_by_account ON account_mail_codes(account_id);
CREATE INDEX account_mail_codes_by_expiry ON account_mail_codes(expires_at);
CREATE TABLE account_limit_events (
    id BIGSERIAL PRIMARY KEY,
    scope TEXT NOT NULL,
    key TEXT NOT NULL,
    member TEXT NOT NULL,
    at BIGINT NOT NULL,
    flag INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX account_limit_events_by_key ON account_limit_events(scope, key, member, at);
CREATE INDEX account_limit_events_by_key_time ON account_limit_events(scope, key, at);
CREATE TABLE account_limit_marks (
    scope TEXT NOT NULL,
    key TEXT NOT NULL,
    member TEXT NOT NULL,
    at BIGINT NOT NULL,
    flag INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (scope, key, member)
);
CREATE INDEX account_limit_marks_by_age ON account_limit_marks(scope, at);
CREATE TABLE account_mail_queue (
    id BIGSERIAL PRIMARY KEY,
    name TEXT NOT NULL,
    recipient TEXT NOT NULL,
    message TEXT NOT NULL,
    queued_at BIGINT NOT NULL,
    next_attempt_at BIGINT NOT NULL,
    attempts BIGINT NOT NULL DEFAULT 0,
    claimed_by TEXT NOT NULL DEFAULT '',
    claimed_until BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX account_mail_queue_by_due ON account_mail_queue(next_attempt_at, id);
)sql";

// The array's size is part of its type, so a step added at the end needs the 1 raised as well.
constexpr std::array<platform::PostgresMigration, 1> steps = {{
    {1, firstStep},
}};

} // namespace

platform::PostgresSchemaTrack PostgresAccountSchema::track()
{
    // steps has static storage, so it outlives any track that refers to it.
    return {"accounts", steps};
}

} // namespace server::accounts
