#pragma once
// The one way a change is written down: who, when, what, and the values
// before and after as JSON. Every console change calls record() once.

#include "server/console/ConsoleStore.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace server::console {

class ConsoleAudit {
public:
    explicit ConsoleAudit(ConsoleStore& store) : m_store(store) {}

    platform::Status record(const std::string& who, std::int64_t at, const std::string& action,
                            const std::string& kind, const std::string& id, const nlohmann::json& before,
                            const nlohmann::json& after);
    // Newest first, as JSON for the audit page.
    platform::Result<nlohmann::json> entries(const std::string& kind, int most);

private:
    ConsoleStore& m_store;
};

} // namespace server::console
