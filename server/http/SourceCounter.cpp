/*
 * Keeps a count per source, each addition checked against the cap under its shard's lock. A
 * successful tryAdd needs one remove later; a refused one needs none.
 */
#include "server/http/SourceCounter.h"

#include <functional>

namespace server::http {

SourceCounter::Shard& SourceCounter::shardOf(const std::string& source)
{
    return m_shards[std::hash<std::string>{}(source) % m_shards.size()];
}

bool SourceCounter::tryAdd(const std::string& source)
{
    Shard& shard = shardOf(source);
    std::lock_guard lock(shard.mutex);
    std::size_t& count = shard.counts[source];
    // Test and increment share one lock, so two threads cannot both take the last place.
    if (count >= m_most) {
        return false;
    }
    ++count;
    return true;
}

void SourceCounter::remove(const std::string& source)
{
    Shard& shard = shardOf(source);
    std::lock_guard lock(shard.mutex);
    auto found = shard.counts.find(source);
    if (found == shard.counts.end())
        return;
    // Erased at zero, so sources that have left do not pile up.
    if (--found->second == 0)
        shard.counts.erase(found);
}

std::size_t SourceCounter::countOf(const std::string& source)
{
    Shard& shard = shardOf(source);
    std::lock_guard lock(shard.mutex);
    auto found = shard.counts.find(source);
    return found == shard.counts.end() ? 0 : found->second;
}

} // namespace server::http
