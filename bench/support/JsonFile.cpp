/*
 * Reads and writes JSON files without letting a parse failure throw: text that does not parse, an
 * unopened file included, comes back as an error with the path, as does a failed output stream.
 */
#include "bench/support/JsonFile.h"

#include <fstream>

namespace brazzly::bench {

platform::Result<nlohmann::json> JsonFile::read(const std::filesystem::path& path)
{
    std::ifstream in(path);
    nlohmann::json value = nlohmann::json::parse(in, nullptr, false);
    if (value.is_discarded())
        return platform::Error{"cannot read " + path.string()};
    return value;
}

platform::Status JsonFile::write(const std::filesystem::path& path, const nlohmann::json& value)
{
    std::ofstream out(path);
    out << value.dump(1);
    if (!out)
        return platform::Error{"cannot write " + path.string()};
    return platform::Status::success();
}

} // namespace brazzly::bench
