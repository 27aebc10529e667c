#pragma once
// How many of something (open connections, requests under way) each source
// holds, with a cap per source. Sources are counted in shards, each with a
// lock of its own, so threads counting different sources rarely meet.

#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server::http {

class SourceCounter {
public:
    explicit SourceCounter(std::size_t mostPerSource) : m_most(mostPerSource) {}

    // Counts one more for the source, unless it holds its most already.
    bool tryAdd(const std::string& source);
    void remove(const std::string& source);
    std::size_t countOf(const std::string& source);

private:
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, std::size_t> counts;
    };
    Shard& shardOf(const std::string& source);

    std::size_t m_most;
    std::array<Shard, 16> m_shards;
};

} // namespace server::http
