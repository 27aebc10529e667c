#pragma once
// --grant-editor and --revoke-editor: the editor role of one account of the
// account service, in whichever database the server uses.

#include "server/accounts/AccountService.h"
#include "server/console/ConsoleStore.h"

#include <string>

namespace server::console {

class EditorRoles {
public:
    // What was done, for the operator; an error for an unknown address.
    static platform::Result<std::string> grant(ConsoleStore& store, accounts::AccountService& accounts,
                                               const std::string& email, std::int64_t now);
    static platform::Result<std::string> revoke(ConsoleStore& store, accounts::AccountService& accounts,
                                                const std::string& email);
};

} // namespace server::console
