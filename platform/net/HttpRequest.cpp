/*
 * Builds request descriptions by value and sends nothing. Each factory starts from the struct's
 * defaults and overwrites what differs, and the download factories stack on get(), so a change
 * there reaches them too.
 */
#include "platform/net/HttpRequest.h"

#include <utility>

namespace platform {

HttpRequest HttpRequest::get(std::string url)
{
    HttpRequest request;
    request.method = HttpMethod::Get;
    request.url = std::move(url);
    return request;
}

HttpRequest HttpRequest::post(std::string url, std::vector<FormField> fields)
{
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = std::move(url);
    request.fields = std::move(fields);
    return request;
}

HttpRequest HttpRequest::download(std::string url, std::optional<double> timeoutSeconds)
{
    HttpRequest request = get(std::move(url));
    request.timeoutSeconds = timeoutSeconds;
    request.body = ResponseBody::Bytes;
    request.pool = TransferPool::Downloads;
    return request;
}

HttpRequest HttpRequest::pacedDownload(std::string url, std::optional<double> timeoutSeconds)
{
    HttpRequest request = download(std::move(url), timeoutSeconds);
    // Replaces the pool download() chose; the byte body and time-out stay.
    request.pool = TransferPool::PacedDownloads;
    return request;
}

HttpRequest& HttpRequest::withField(std::string name, std::string value)
{
    // Appends without looking for the name, so a repeated name is sent twice, in the order added.
    fields.push_back({std::move(name), std::move(value)});
    return *this;
}

HttpRequest& HttpRequest::withTimeout(double seconds)
{
    timeoutSeconds = seconds;
    return *this;
}

} // namespace platform
