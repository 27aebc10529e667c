/*
 * Fetches a page or posts a form with libcurl, blocking until the answer is in or the time is up.
 * Both public calls go through perform, which makes a new handle each time and gathers the body
 * through collect up to a fixed size.
 */
#include "shell/PlainHttpGet.h"

#include "platform/net/FormEncoding.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace brazzly::shell {

namespace {

struct EasyHandleCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleCleanup>;

struct Download {
    std::string body;
    bool tooLarge = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target)
{
    auto& download = *static_cast<Download*>(target);
    std::size_t bytes = size * count;
    // Tested before appending, so the body never exceeds the limit; one of exactly that size still
    // passes. Returning 0 for a non-empty block makes libcurl stop with a write error.
    if (download.body.size() + bytes > PlainHttpGet::largestBody) {
        download.tooLarge = true;
        return 0; // ends the transfer
    }
    download.body.append(data, bytes);
    return bytes;
}

bool isWebAddress(const std::string& url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// A GET, or a POST of `formBody` when there is one.
platform::Result<PlainHttpGet::Page> perform(const std::string& url, const std::string* formBody,
                                             double timeoutSeconds)
{
    if (!isWebAddress(url))
        return platform::Error{"only http and https addresses can be fetched"};
    EasyHandle handle(curl_easy_init());
    if (!handle)
        return platform::Error{"libcurl could not make a handle"};
    Download download;
    // 0 would mean no time limit to libcurl, so a timeout that rounds to 0, such as 0.0004
    // seconds, becomes 1 ms.
    long timeoutMs = std::max(1L, static_cast<long>(std::lround(timeoutSeconds * 1000)));
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed; it comes back as a page with its 3xx status.
    curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &download);
    if (formBody) {
        // Setting the fields makes the request a POST. libcurl does not copy them, so formBody
        // must live until the transfer ends; the explicit size keeps it from measuring with
        // strlen.
        curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, formBody->c_str());
        curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody->size()));
    }
    CURLcode done = curl_easy_perform(handle.get());
    // Asked before the result code, which would only report a general write error for this case.
    if (download.tooLarge)
        return platform::Error{"the answer is larger than " + std::to_string(PlainHttpGet::largestBody) + " bytes"};
    if (done != CURLE_OK)
        return platform::Error{curl_easy_strerror(done)};
    // An HTTP error such as 404 is still a page here; callers must look at status.
    PlainHttpGet::Page page;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &page.status);
    page.body = std::move(download.body);
    return page;
}

} // namespace

platform::Result<PlainHttpGet::Page> PlainHttpGet::fetch(const std::string& url, double timeoutSeconds)
{
    return perform(url, nullptr, timeoutSeconds);
}

platform::Result<PlainHttpGet::Page> PlainHttpGet::postForm(const std::string& url,
                                                            const std::vector<platform::FormField>& fields,
                                                            double timeoutSeconds)
{
    // Kept in a named variable because perform takes a pointer to it. Even an empty body makes a
    // POST, as the pointer is not null.
    const std::string body = platform::FormEncoding::encode(fields);
    return perform(url, &body, timeoutSeconds);
}

} // namespace brazzly::shell
