#pragma once
// The catalogue files the benchmarks read, change and write back.

#include "platform/base/Result.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace brazzly::bench {

class JsonFile {
public:
    static platform::Result<nlohmann::json> read(const std::filesystem::path& path);
    static platform::Status write(const std::filesystem::path& path, const nlohmann::json& value);
};

} // namespace brazzly::bench
