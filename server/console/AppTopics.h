#pragma once
// The push topics the app subscribes its devices to: every signed-in
// Android device to BZY_ANDROID, the test accounts to the test topics.
// BZY_IOS is the matching topic of the iOS app. These names are the app's,
// fixed in its code, so the console offers exactly them (and any other
// topic devices have subscribed to).

#include <string>
#include <vector>

namespace server::console {

class AppTopics {
public:
    static const std::vector<std::string>& known();
    // The known topics, then the others devices hold, in name order.
    static std::vector<std::string> withSubscribed(const std::vector<std::string>& subscribed);
};

} // namespace server::console
