/*
 * Turns the store's answer to a version claim into what a section needs: nothing when the save may
 * go on, or a finished HTTP answer when it may not.
 */
#include "server/console/RecordVersions.h"

#include "server/console/ConsoleAnswers.h"

namespace server::console {

platform::Result<RecordVersion> RecordVersions::of(const std::string& kind, const std::string& id)
{
    return m_store.versionOf(kind, id);
}

std::optional<http::HttpAnswer> RecordVersions::claim(const std::string& kind, const std::string& id,
                                                      std::int64_t expected, const std::string& editor,
                                                      std::int64_t now,
                                                      const std::function<nlohmann::json()>& theirs,
                                                      const nlohmann::json& yours)
{
    auto claimed = m_store.advanceVersion(kind, id, expected, editor, now);
    if (!claimed)
        return ConsoleAnswers::storeFailure(claimed.error());
    if (*claimed)
        return std::nullopt;
    // The version is read before theirs() runs. If another save lands between the two, the page
    // gets newer values under an older version, and a save with that version is refused.
    auto current = m_store.versionOf(kind, id);
    if (!current)
        return ConsoleAnswers::storeFailure(current.error());
    return ConsoleAnswers::stale(*current, theirs(), yours);
}

// The claim moved the version on by one, so expected + 1 is the one to take back: after a claim
// from 4, that is 5.
void RecordVersions::giveBack(const std::string& kind, const std::string& id, std::int64_t expected,
                              const RecordVersion& before)
{
    // Best effort: the write's own failure is what the editor is told.
    (void)m_store.returnVersion(kind, id, expected + 1, before);
}

} // namespace server::console
