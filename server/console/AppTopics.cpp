/*
 * Holds the fixed push topics and joins them with those devices report, so that a topic appears
 * once however often it is reported.
 */
#include "server/console/AppTopics.h"

#include <algorithm>

namespace server::console {

const std::vector<std::string>& AppTopics::known()
{
    static const std::vector<std::string> topics = {"BZY_ANDROID", "BZY_IOS", "QuinbyOnly_Testing", "Quinby_Testing",
                                                    "Ardel_Testing"};
    return topics;
}

std::vector<std::string> AppTopics::withSubscribed(const std::vector<std::string>& subscribed)
{
    std::vector<std::string> all = known();
    std::vector<std::string> others;
    for (const std::string& topic : subscribed) {
        // Both lists are searched because new topics go into others and join all only after the
        // loop, which keeps the known ones first and unsorted.
        if (std::find(all.begin(), all.end(), topic) == all.end() &&
            std::find(others.begin(), others.end(), topic) == others.end())
            others.push_back(topic);
    }
    std::sort(others.begin(), others.end());
    all.insert(all.end(), others.begin(), others.end());
    return all;
}

} // namespace server::console
