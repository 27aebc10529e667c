#pragma once
// The app's persistent data folder: where the preferences, the secure
// store, the picture cache and the database live. Either the folder the
// shell was given with --data-dir, or "brazzly" under the XDG data home.

#include "platform/base/Result.h"

#include <string>
#include <string_view>

namespace platform {

class DataFolder {
public:
    // The folder named on the command line, taken as it is.
    static DataFolder at(std::string path);

    // $XDG_DATA_HOME/brazzly, or ~/.local/share/brazzly when XDG_DATA_HOME
    // is unset, empty or relative (relative values are ignored, as the XDG
    // base directory rules say). Fails only when no home folder is known.
    static Result<DataFolder> standard();

    // The same choice from given values, so it can be checked without
    // touching the environment. Empty strings stand for unset variables.
    static Result<DataFolder> fromEnvironment(std::string_view xdgDataHome, std::string_view home);

    const std::string& path() const { return m_path; }

    // A path inside the folder: joinPath(path(), relative).
    std::string pathOf(std::string_view relative) const;

    // Creates the folder (and its parents) when it does not exist yet, as
    // the owner's only (0700): it holds the user's data and the secure
    // store. An existing folder of this user's is tightened to 0700; one of
    // another user's, or a shared one (sticky, like /tmp), is left as it is.
    Status create() const;

private:
    explicit DataFolder(std::string path) : m_path(std::move(path)) {}

    std::string m_path;
};

} // namespace platform
