/*
 * Keeps each secret as one file named after it, with pathFor() as the gate that set(), get() and
 * remove() pass before touching the disk. The first step that fails ends the call, and its error
 * is returned to the caller.
 */
#include "platform/secure/SecureCredentialStore.h"

#include "platform/files/Files.h"

#include <algorithm>

namespace platform {

namespace {

constexpr std::size_t longestName = 128;

// Explicit ASCII ranges, so the locale has no say and slashes, spaces and bytes above 127 are
// refused.
bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

} // namespace

SecureCredentialStore::SecureCredentialStore(std::string folder) : m_folder(std::move(folder)) {}

// The empty check must come before front(), which is undefined on an empty string. "a/b" fails on
// its slash, a 129-byte name on its length.
bool SecureCredentialStore::isValidName(const std::string& name)
{
    // A leading "." rules out "." and ".." and keeps clear of the
    // hidden temporary files of atomic writes.
    return !name.empty() && name.size() <= longestName && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

Result<std::string> SecureCredentialStore::pathFor(const std::string& name) const
{
    if (!isValidName(name))
        return makeError("refused secret name \"" + name + "\": only letters, digits, _ - . allowed");
    return joinPath(m_folder, name);
}

Status SecureCredentialStore::set(const std::string& name, const std::string& secret)
{
    auto path = pathFor(name);
    if (!path)
        return path.error();
    if (auto status = createFolders(m_folder, Access::OwnerOnly); !status)
        return status;
    return writeFileAtomically(*path, secret, Access::OwnerOnly);
}

Result<std::optional<std::string>> SecureCredentialStore::get(const std::string& name) const
{
    auto path = pathFor(name);
    if (!path)
        return path.error();
    // A missing file is the normal "nothing stored" answer, so it is told apart before the read,
    // whose failures are reported as errors.
    if (!fileExists(*path))
        return std::optional<std::string>();
    auto secret = readFileText(*path);
    if (!secret)
        return secret.error();
    return std::optional<std::string>(std::move(*secret));
}

Status SecureCredentialStore::remove(const std::string& name)
{
    auto path = pathFor(name);
    if (!path)
        return path.error();
    return deleteFile(*path);
}

} // namespace platform
