#pragma once
// One blocking HTTP GET (or form POST) with libcurl's easy interface, for
// the tour runner's own errands outside the app (reading the mail outbox,
// following a mailed link, sending a push message). The app's requests
// never come here: they go through its own non-blocking client.
//
// Only http and https; redirects are not followed, so an answer is the
// page that was asked for.

#include "platform/base/Result.h"
#include "platform/net/FormField.h"

#include <string>
#include <vector>

namespace brazzly::shell {

class PlainHttpGet {
public:
    struct Page {
        long status = 0;
        std::string body;
    };

    // Fails when nothing answers within `timeoutSeconds`; any HTTP status
    // is an answer.
    static platform::Result<Page> fetch(const std::string& url, double timeoutSeconds = 10);
    // The same for a POST of the form fields, in order.
    static platform::Result<Page> postForm(const std::string& url, const std::vector<platform::FormField>& fields,
                                           double timeoutSeconds = 10);

    // Largest page read; a bigger one is an error.
    static constexpr std::size_t largestBody = 4 * 1024 * 1024;
};

} // namespace brazzly::shell
