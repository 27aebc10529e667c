#pragma once
// A map kept in slices that copies share: a copy costs a pointer per
// slice, and a change to the copy clones only the slices it writes. The
// kept answers are copied for every catalogue change, and at 35,000
// recipes copying whole maps was most of a one-recipe edit's time.
//
// A map is written by one thread while no other reads that object; the
// slices it shares with other copies are never written.

#include <array>
#include <bitset>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>

namespace server {

template <class Key, class Value>
class ShardedMap {
public:
    ShardedMap()
    {
        for (auto& shard : m_shards)
            shard = std::make_shared<Shard>();
        m_owned.set();
    }

    // A copy shares every slice and owns none.
    ShardedMap(const ShardedMap& other) : m_shards(other.m_shards) {}
    ShardedMap& operator=(const ShardedMap& other)
    {
        m_shards = other.m_shards;
        m_owned.reset();
        return *this;
    }

    const Value* find(const Key& key) const
    {
        const Shard& shard = *m_shards[shardOf(key)];
        auto found = shard.find(key);
        return found == shard.end() ? nullptr : &found->second;
    }

    Value& operator[](const Key& key) { return writable(key)[key]; }
    void erase(const Key& key) { writable(key).erase(key); }

    template <class Visit>
    void forEach(Visit visit) const
    {
        for (const auto& shard : m_shards) {
            for (const auto& [key, value] : *shard)
                visit(key, value);
        }
    }

private:
    static constexpr std::size_t shards = 64;
    using Shard = std::unordered_map<Key, Value>;

    static std::size_t shardOf(const Key& key) { return std::hash<Key>{}(key) % shards; }

    Shard& writable(const Key& key)
    {
        std::size_t at = shardOf(key);
        if (!m_owned[at]) {
            m_shards[at] = std::make_shared<Shard>(*m_shards[at]);
            m_owned.set(at);
        }
        return *m_shards[at];
    }

    std::array<std::shared_ptr<Shard>, shards> m_shards;
    std::bitset<shards> m_owned;
};

} // namespace server
