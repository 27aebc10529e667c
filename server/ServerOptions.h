#pragma once
// The server's settings, from the command line:
//
//   --host HOST             address to listen on (127.0.0.1)
//   --port N                port to listen on; 0 picks a free one (8080)
//   --data DIR              database, pictures and key files (required)
//   --database URL          PostgreSQL (a libpq URL) instead of the SQLite
//                           files in DIR; instances given the same URL and
//                           keys are one service
//   --media DIR             the pictures, shared by the instances (DIR/media)
//   --public-url URL        what answers put in front of picture paths
//                           (http://HOST:PORT of the bound socket)
//   --api-key-file FILE     use this key instead of DIR/api.key
//   --sender-key-file FILE  the push sender's key instead of
//                           DIR/push-sender.key
//   --mail-queue-key-file FILE  the key queued mails are sealed with
//                           instead of DIR/mail-queue.key; required with
//                           --database (every instance needs the same)
//   --catalogue DIR         the sample catalogue read at first start
//                           (the "catalogue" folder beside the executable)
//   --development           serve the mail outbox (loopback only)
//   --served-name NAME      a Host name answered besides the loopback
//                           names and the public URL's; repeatable; "*"
//                           for any name
//   --trusted-proxy ADDR    a reverse proxy whose X-Forwarded-For is
//                           believed; repeatable
//   --mail-transport folder|smtp, --smtp-url URL, --smtp-user NAME,
//   --smtp-password-file FILE, --smtp-ca-file FILE, --mail-from ADDRESS:
//   where mail goes
//   and the limits, each with its default in usage().
//
// Both "--flag value" and "--flag=value" are accepted.

#include "platform/base/Result.h"
#include "server/SearchIndex.h"
#include "server/accounts/MailDeliverySettings.h"
#include "server/http/HttpLimits.h"
#include "server/http/HttpServer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string dataFolder;
    // PostgreSQL when given; the SQLite files in the data folder otherwise.
    std::optional<std::string> database;
    std::size_t databaseConnections = 8;
    // Rows each usage count is spread over on PostgreSQL (readers sum them).
    int usageCountShards = 8;
    // How long opening one connection may take (a host that does not
    // answer otherwise holds a storage thread for minutes); libpq counts
    // at least 2 s, and a connect_timeout in the URL wins.
    std::chrono::seconds databaseConnectTimeout{3};
    // What a 503 asks clients to wait while the database is away.
    int retryAfterSeconds = 2;
    std::optional<std::string> mediaFolder;
    std::optional<std::string> publicUrl;
    std::optional<std::string> apiKeyFile;
    std::optional<std::string> senderKeyFile;
    std::optional<std::string> mailQueueKeyFile;
    std::string catalogueFolder;
    bool development = false;
    std::vector<std::string> servedNames;
    std::vector<std::string> trustedProxies;
    bool showHelp = false;
    // --grant-editor / --revoke-editor: change one account's console role
    // in the chosen database, then exit.
    std::optional<std::string> grantEditor;
    std::optional<std::string> revokeEditor;
    // The console's web files; the program gives the folder beside itself.
    std::optional<std::string> consoleWebFolder;
    // A console session unused this long is over.
    std::chrono::milliseconds consoleIdle{30 * 60 * 1000};
    // The notification composer's longest title and text, in characters.
    std::size_t notificationTitleCharacters = 100;
    std::size_t notificationTextCharacters = 1000;
    // The insight page's period when none is chosen, and its longest, in days.
    int insightDefaultDays = 30;
    int insightLongestDays = 366;

    // Threads: the I/O threads that serve every connection, the worker
    // pool for SQLite and search, and the account service's own pool
    // (password hashing takes tens of milliseconds a request).
    std::size_t ioThreads = http::HttpServer::usableCores();
    std::size_t storageThreads = 4;
    std::size_t accountThreads = 16;
    http::HttpLimits limits;
    // How often the catalogue's version is read to see whether its kept
    // answers must be made again: one small select, so often enough that
    // an edit shows at once.
    std::chrono::milliseconds catalogueCheck{50};
    // On PostgreSQL a change is notified at once; the version is then only
    // read this often, for a notification lost with the listener.
    std::chrono::milliseconds catalogueFallbackCheck{30000};
    // How long PostgreSQL keeps catalogue change-log rows for instances
    // that are behind, which then make only what changed again.
    std::chrono::seconds catalogueLogKeep{3600};
    // The request log reaches stderr in batches at most this far apart.
    std::chrono::milliseconds logInterval{50};
    int pictureMaxAgeSeconds = 86400;
    std::size_t pictureCacheBytes = 64 * 1024 * 1024;
    // A picture an editor uploads: its file, and the pixels its header may
    // declare (checked before it is decoded).
    std::size_t largestPictureBytes = 20 * 1024 * 1024;
    std::int64_t largestPicturePixels = 50'000'000;
    // Push devices: dropped after this many days unheard of; new ones per
    // source address and hour; the most kept at once.
    int deviceIdleDays = 30;
    std::size_t registrationsPerHour = 60;
    std::size_t mostDevices = 1'000'000;
    // Accounts one source address may make in an hour.
    int signUpsPerHour = 20;
    // Below this many bytes free in the data folder's file system the
    // health checks answer 503: writes are about to fail.
    std::uint64_t leastFreeSpace = 16 * 1024 * 1024;
    // Where the account service's mail goes and how the queue retries;
    // the From header when given.
    accounts::MailDeliverySettings mail;
    std::optional<std::string> mailFrom;
    // The most different words of one search that are looked for.
    std::size_t searchWords = SearchLimits{}.mostWords;
    // The most recipes a search answers under one description.
    std::size_t searchResults = SearchLimits{}.mostPerGroup;

    // The arguments after the program name. `defaultCatalogue` fills
    // catalogueFolder when --catalogue is not given.
    static platform::Result<ServerOptions> parse(const std::vector<std::string>& arguments,
                                                 const std::string& defaultCatalogue);

    static std::string usage();

    // The address that answers put in front of "/media/..." and "/api":
    // --public-url when given, otherwise built from the host and the port
    // actually bound (a wildcard host becomes the loopback address, which
    // is at least reachable from this machine).
    std::string publicUrlFor(int boundPort) const;

    static constexpr const char* apiPrefix = "/api";
    static constexpr const char* mediaPrefix = "/media/";
};

} // namespace server
