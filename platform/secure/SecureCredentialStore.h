#pragma once
// Secrets by name (the app keeps one password), each in its own file of
// mode 0600 inside a folder of mode 0700, so other accounts on the machine
// cannot read them. Secrets are never logged and never part of an error text.
//
// Names are restricted to letters, digits, "_", "-" and "." (not first),
// at most 128 bytes: a name can never point outside the folder.

#include "platform/base/Result.h"

#include <optional>
#include <string>

namespace platform {

class SecureCredentialStore {
public:
    // folder is usually DataFolder::pathOf("secure"); it is created, with
    // mode 0700, by the first set().
    explicit SecureCredentialStore(std::string folder);

    Status set(const std::string& name, const std::string& secret);

    // The secret, or no value when none is stored under that name.
    Result<std::optional<std::string>> get(const std::string& name) const;

    // Removing a name that holds nothing succeeds.
    Status remove(const std::string& name);

    static bool isValidName(const std::string& name);

    const std::string& folder() const { return m_folder; }

private:
    Result<std::string> pathFor(const std::string& name) const;

    std::string m_folder;
};

} // namespace platform
