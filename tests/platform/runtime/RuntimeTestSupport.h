#pragma once
// Small pieces the runtime tests share: an event log, a host whose active
// flag a test flips, and a component whose steps a test fills in.

#include "platform/runtime/Component.h"
#include "platform/runtime/ComponentHost.h"
#include "platform/runtime/Runtime.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::testing {

// What happened, in order; frame() starts a new row so tests can compare
// frame by frame.
class Events {
public:
    void add(std::string event) { m_rows.back().push_back(std::move(event)); }
    void nextRow() { m_rows.emplace_back(); }
    const std::vector<std::vector<std::string>>& rows() const { return m_rows; }
    std::vector<std::string> all() const
    {
        std::vector<std::string> flat;
        for (const auto& row : m_rows)
            flat.insert(flat.end(), row.begin(), row.end());
        return flat;
    }
    void clear() { m_rows.assign(1, {}); }

private:
    std::vector<std::vector<std::string>> m_rows{1};
};

class TestHost : public ComponentHost {
public:
    bool isActiveInHierarchy() const override { return active; }
    bool active = true;
};

// A component whose steps are plain functions set by the test.
class Probe : public Component {
public:
    std::function<void()> onStart;
    std::function<void(double)> onUpdate;
    std::function<void(bool)> onFocus;
    std::function<void()> onDestroyed;
    std::map<std::string, std::function<void()>, std::less<>> operations;

    void start() override
    {
        if (onStart)
            onStart();
    }
    void update(double deltaTime) override
    {
        if (onUpdate)
            onUpdate(deltaTime);
    }
    void onFocusChanged(bool hasFocus) override
    {
        if (onFocus)
            onFocus(hasFocus);
    }
    void onDestroy() override
    {
        if (onDestroyed)
            onDestroyed();
    }
    bool runOperation(std::string_view name) override
    {
        auto found = operations.find(name);
        if (found == operations.end())
            return false;
        found->second();
        return true;
    }
};

// Counts live instances, to see that a stopped sequence's locals are freed.
struct LiveCounter {
    explicit LiveCounter(int& count) : m_count(&count) { ++*m_count; }
    LiveCounter(const LiveCounter&) = delete;
    ~LiveCounter() { --*m_count; }
    int* m_count;
};

} // namespace platform::testing
