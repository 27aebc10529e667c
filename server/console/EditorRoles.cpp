/*
 * Gives or takes away the editor role for an account named by its email address. Both operations
 * look the account up first and then change the store by user id, so an unknown address fails
 * before anything is written. Errors are passed on unchanged.
 */
#include "server/console/EditorRoles.h"

namespace server::console {

namespace {

platform::Result<accounts::AccountRecord> accountOf(accounts::AccountService& accounts, const std::string& email)
{
    auto account = accounts.accountOfEmail(email);
    if (!account)
        return account.error();
    // The lookup has two layers: an error means it failed, while a success without an account
    // means nobody has that address.
    if (!*account)
        return platform::makeError("no account has the address " + email + ": sign up in the app first");
    return std::move(**account);
}

} // namespace

platform::Result<std::string> EditorRoles::grant(ConsoleStore& store, accounts::AccountService& accounts,
                                                 const std::string& email, std::int64_t now)
{
    auto account = accountOf(accounts, email);
    if (!account)
        return account.error();
    if (auto granted = store.grantEditor(account->userId, account->email, now); !granted)
        return granted.error();
    return account->email + " is an editor: sign in at /console/";
}

platform::Result<std::string> EditorRoles::revoke(ConsoleStore& store, accounts::AccountService& accounts,
                                                  const std::string& email)
{
    auto account = accountOf(accounts, email);
    if (!account)
        return account.error();
    auto revoked = store.revokeEditor(account->userId);
    if (!revoked)
        return revoked.error();
    // False is a success too: there was no role to take away, and the message says so.
    return account->email + (*revoked ? " is no longer an editor; its console sessions are ended"
                                      : " was not an editor");
}

} // namespace server::console
