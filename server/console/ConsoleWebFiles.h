#pragma once
// The console's pages, styles and scripts, read once from their folder at
// start and answered from memory. Only files found there are served, by
// their path below the folder, so a request's path never reaches the file
// system.

#include "platform/base/Result.h"
#include "server/http/HttpAnswer.h"

#include <map>
#include <optional>
#include <string>

namespace server::console {

class ConsoleWebFiles {
public:
    static platform::Result<ConsoleWebFiles> load(const std::string& folder);

    // "index.html", "sections/recipes.js", ...
    std::optional<http::HttpAnswer> file(const std::string& relativePath) const;

private:
    std::map<std::string, http::HttpAnswer> m_files;
};

} // namespace server::console
