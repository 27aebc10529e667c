#pragma once
// A version per edited record, so that of two editors who opened the same
// record the second save is refused with who changed it and when, never
// written over the first. A section reads a record's version with of()
// and gives it to the page; a save hands it back to claim().

#include "server/console/ConsoleStore.h"
#include "server/http/HttpAnswer.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace server::console {

class RecordVersions {
public:
    explicit RecordVersions(ConsoleStore& store) : m_store(store) {}

    platform::Result<RecordVersion> of(const std::string& kind, const std::string& id);
    // Takes the record from `expected` to the next version for `editor`.
    // Nothing when it did; otherwise the answer to give: 409 with the
    // stored record (`theirs()`, read only then) beside the one sent, or
    // the store's failure.
    std::optional<http::HttpAnswer> claim(const std::string& kind, const std::string& id, std::int64_t expected,
                                          const std::string& editor, std::int64_t now,
                                          const std::function<nlohmann::json()>& theirs,
                                          const nlohmann::json& yours);

    // After a claim from `expected` whose write failed: the record's
    // version as it was, so the editor's page can save again.
    void giveBack(const std::string& kind, const std::string& id, std::int64_t expected,
                  const RecordVersion& before);

private:
    ConsoleStore& m_store;
};

} // namespace server::console
