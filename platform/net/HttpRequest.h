#pragma once
// What to send: a plain GET, or a POST of an ordered form.

#include "platform/net/FormField.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class HttpMethod { Get, Post };

// How the answer's body is handed back: as text (API answers) or as raw
// bytes (pictures and other files).
enum class ResponseBody { Text, Bytes };

// Redirects are not followed unless a request asks for it, so an answer is
// always the one the addressed server gave.
enum class Redirects { Stop, Follow };

// Which connections carry a transfer. Downloads (pictures and other files)
// have connections of their own, so API requests never queue behind them.
// Paced downloads are those whose senders already limit how many run at
// once (the list cells' pictures): each gets a connection at once, so none
// waits in a pool behind another list's pictures or the other downloads.
enum class TransferPool { Requests, Downloads, PacedDownloads };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    // Sent in this order for a POST; a GET sends no body, so these are ignored.
    std::vector<FormField> fields;
    // Counted from when the request goes on the wire, not while it waits
    // for a connection of its pool. No value: it may take as long as it takes.
    std::optional<double> timeoutSeconds;
    ResponseBody body = ResponseBody::Text;
    Redirects redirects = Redirects::Stop;
    TransferPool pool = TransferPool::Requests;

    static HttpRequest get(std::string url);
    static HttpRequest post(std::string url, std::vector<FormField> fields = {});
    // Bytes, in the download pool. Without a time-out the client gives it
    // its default download time-out.
    static HttpRequest download(std::string url, std::optional<double> timeoutSeconds = std::nullopt);
    // The same in the pool of paced downloads, for senders that limit how
    // many they run at once.
    static HttpRequest pacedDownload(std::string url, std::optional<double> timeoutSeconds = std::nullopt);

    HttpRequest& withField(std::string name, std::string value);
    HttpRequest& withTimeout(double seconds);
};

} // namespace platform
