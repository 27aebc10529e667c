/*
 * Turns the command line into a ServerOptions value, or into the text of the first error it meets.
 * parse() takes the arguments left to right: it splits off a value, offers the flag to the table
 * of number flags through setNumber(), and then tries the text flags one after another. Rules that
 * involve several flags are checked after the loop, because flags may come in any order. Requests
 * such as help or granting a role are only recorded for the caller to act on. publicUrlFor() is
 * for later, when the port really bound is known, and usage() holds the help text.
 */
#include "server/ServerOptions.h"

#include "server/FormFields.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>

namespace server {

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

platform::Result<std::string> checkedPublicUrl(std::string url)
{
    // This test has to come first: it guarantees that "://" is found below, so the position
    // computed from it is valid. The comparison is case-sensitive.
    if (!startsWith(url, "http://") && !startsWith(url, "https://"))
        return platform::makeError("--public-url must start with http:// or https://");
    std::size_t hostStart = url.find("://") + 3;
    if (hostStart >= url.size() || url[hostStart] == '/')
        return platform::makeError("--public-url needs a host");
    // Paths are appended with their own leading "/".
    while (url.size() > hostStart + 1 && url.back() == '/')
        url.pop_back();
    return url;
}

// Reads a decimal number of seconds above 0 and at most a year (31,536,000), or gives nothing.
// Fractions and exponents are accepted, so "0.05" and "1e3" both work. The upper bound also keeps
// the later conversions to milliseconds and to int within range.
std::optional<double> secondsOf(const std::string& text)
{
    double value = 0;
    // from_chars ignores the locale and skips no leading blanks, so "1.5" means the same on every
    // machine and " 5" is refused.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checking `end` refuses trailing text: "10s" parses as 10 but stops before the "s".
    // isfinite() is needed because from_chars accepts "nan", and a NaN would pass both range
    // comparisons, which are false for it.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0 ||
        value > 86400.0 * 365)
        return std::nullopt;
    return value;
}

// Reads a whole number from 1 to the largest 64-bit value, or gives nothing. Zero is refused, so
// no count flag can be given as 0 to mean "none" or "unlimited".
std::optional<std::uint64_t> countOf(const std::string& text)
{
    std::uint64_t value = 0;
    // For an unsigned type from_chars takes no minus sign, so "-1" is an error and does not wrap
    // to a huge count. A number too large for 64 bits sets `error` as well, and "1.5" stops at the
    // point and fails the `end` check.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}

// The flags that take a number, each writing one field.
struct NumberFlag {
    const char* name;
    // Decides which parser reads the value, and so which of the two number arguments of `set`
    // carries it.
    enum class Kind { seconds, count } kind;
    // Gets both numbers whatever the kind; the one that does not belong to the flag's kind is
    // passed as 0. A new row must therefore read the argument that matches its kind, or it stores
    // 0.
    std::function<void(ServerOptions&, double seconds, std::uint64_t count)> set;
};

// Rounds to the nearest millisecond, so 0.05 becomes 50. The longest time secondsOf() lets through
// is 31,536,000,000 ms, which needs the 64-bit integer.
std::chrono::milliseconds millisecondsOf(double seconds)
{
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000)));
}

// The one place where a number flag is declared: a row here is enough for parse() to accept it,
// but its line in usage() is written separately.
const std::vector<NumberFlag>& numberFlags()
{
    using K = NumberFlag::Kind;
    using O = ServerOptions;
    // Built on the first call and shared by later ones. Fields narrower than 64 bits, and some
    // with a sensible ceiling, are limited while the number is still unsigned, before any cast:
    // --search-words 5000 quietly stores 1000, and --backlog stops at 1,048,576. Such a value is
    // lowered, not reported as an error. The lower bound 1 of the clamps is already ensured by
    // countOf(), which refuses 0.
    static const std::vector<NumberFlag> flags = {
        {"--io-threads", K::count, [](O& o, double, std::uint64_t n) { o.ioThreads = n; }},
        {"--storage-threads", K::count, [](O& o, double, std::uint64_t n) { o.storageThreads = n; }},
        {"--account-threads", K::count, [](O& o, double, std::uint64_t n) { o.accountThreads = n; }},
        {"--head-timeout", K::seconds, [](O& o, double s, std::uint64_t) { o.limits.headTimeout = millisecondsOf(s); }},
        {"--body-timeout", K::seconds, [](O& o, double s, std::uint64_t) { o.limits.bodyTimeout = millisecondsOf(s); }},
        {"--keep-alive-timeout", K::seconds,
         [](O& o, double s, std::uint64_t) { o.limits.keepAliveTimeout = millisecondsOf(s); }},
        {"--send-timeout", K::seconds, [](O& o, double s, std::uint64_t) { o.limits.sendTimeout = millisecondsOf(s); }},
        {"--linger-time", K::seconds, [](O& o, double s, std::uint64_t) { o.limits.lingerTime = millisecondsOf(s); }},
        {"--stop-grace", K::seconds, [](O& o, double s, std::uint64_t) { o.limits.stopGrace = millisecondsOf(s); }},
        {"--largest-head", K::count, [](O& o, double, std::uint64_t n) { o.limits.largestHead = n; }},
        {"--largest-body", K::count, [](O& o, double, std::uint64_t n) { o.limits.largestBody = n; }},
        {"--most-connections", K::count, [](O& o, double, std::uint64_t n) { o.limits.mostConnections = n; }},
        {"--connections-per-source", K::count,
         [](O& o, double, std::uint64_t n) { o.limits.connectionsPerSource = n; }},
        {"--busy-connections", K::count, [](O& o, double, std::uint64_t n) { o.limits.busyConnections = n; }},
        {"--busy-keep-alive-timeout", K::seconds,
         [](O& o, double s, std::uint64_t) { o.limits.busyKeepAliveTimeout = millisecondsOf(s); }},
        {"--backlog", K::count,
         [](O& o, double, std::uint64_t n) { o.limits.backlog = static_cast<int>(std::min<std::uint64_t>(n, 1 << 20)); }},
        {"--catalogue-check", K::seconds,
         [](O& o, double s, std::uint64_t) { o.catalogueCheck = millisecondsOf(s); }},
        {"--catalogue-fallback-check", K::seconds,
         [](O& o, double s, std::uint64_t) { o.catalogueFallbackCheck = millisecondsOf(s); }},
        {"--catalogue-log-keep", K::seconds,
         [](O& o, double s, std::uint64_t) { o.catalogueLogKeep = std::chrono::seconds(static_cast<std::int64_t>(s)); }},
        {"--log-interval", K::seconds, [](O& o, double s, std::uint64_t) { o.logInterval = millisecondsOf(s); }},
        {"--picture-max-age", K::seconds,
         [](O& o, double s, std::uint64_t) { o.pictureMaxAgeSeconds = static_cast<int>(s); }},
        {"--picture-cache", K::count, [](O& o, double, std::uint64_t n) { o.pictureCacheBytes = n; }},
        {"--largest-picture-bytes", K::count,
         [](O& o, double, std::uint64_t n) { o.largestPictureBytes = static_cast<std::size_t>(n); }},
        {"--largest-picture-pixels", K::count,
         [](O& o, double, std::uint64_t n) {
             // Capped at 2 to the power 40 before the cast, since a count above the signed 64-bit
             // maximum would come out negative.
             o.largestPicturePixels = static_cast<std::int64_t>(std::min<std::uint64_t>(n, 1ULL << 40));
         }},
        {"--device-idle-days", K::count,
         [](O& o, double, std::uint64_t n) { o.deviceIdleDays = static_cast<int>(std::min<std::uint64_t>(n, 3650)); }},
        {"--registrations-per-hour", K::count, [](O& o, double, std::uint64_t n) { o.registrationsPerHour = n; }},
        {"--most-devices", K::count, [](O& o, double, std::uint64_t n) { o.mostDevices = n; }},
        {"--sign-ups-per-hour", K::count,
         [](O& o, double, std::uint64_t n) { o.signUpsPerHour = static_cast<int>(std::min<std::uint64_t>(n, 1'000'000'000)); }},
        {"--least-free-space", K::count, [](O& o, double, std::uint64_t n) { o.leastFreeSpace = n; }},
        {"--mail-retry-first", K::seconds, [](O& o, double s, std::uint64_t) { o.mail.firstRetry = millisecondsOf(s); }},
        {"--mail-retry-longest", K::seconds,
         [](O& o, double s, std::uint64_t) { o.mail.longestRetry = millisecondsOf(s); }},
        {"--mail-give-up", K::seconds, [](O& o, double s, std::uint64_t) { o.mail.giveUpAfter = millisecondsOf(s); }},
        {"--mail-lease", K::seconds, [](O& o, double s, std::uint64_t) { o.mail.lease = millisecondsOf(s); }},
        {"--mail-poll", K::seconds, [](O& o, double s, std::uint64_t) { o.mail.poll = millisecondsOf(s); }},
        {"--smtp-timeout", K::seconds, [](O& o, double s, std::uint64_t) { o.mail.smtp.timeout = millisecondsOf(s); }},
        {"--search-words", K::count,
         [](O& o, double, std::uint64_t n) { o.searchWords = static_cast<std::size_t>(std::clamp<std::uint64_t>(n, 1, 1000)); }},
        {"--database-connections", K::count, [](O& o, double, std::uint64_t n) { o.databaseConnections = n; }},
        {"--usage-count-shards", K::count,
         [](O& o, double, std::uint64_t n) { o.usageCountShards = static_cast<int>(std::clamp<std::uint64_t>(n, 1, 1000)); }},
        {"--database-connect-timeout", K::count,
         [](O& o, double, std::uint64_t n) {
             // At most an hour: 7200 is stored as 3600 seconds. Being a count flag, it takes whole
             // seconds only, so "2.5" is refused, unlike the timeouts read as seconds.
             o.databaseConnectTimeout = std::chrono::seconds(std::clamp<std::uint64_t>(n, 1, 3600));
         }},
        {"--retry-after", K::count,
         [](O& o, double, std::uint64_t n) { o.retryAfterSeconds = static_cast<int>(std::min<std::uint64_t>(n, 3600)); }},
        {"--console-idle", K::seconds, [](O& o, double s, std::uint64_t) { o.consoleIdle = millisecondsOf(s); }},
        {"--notification-title-length", K::count,
         [](O& o, double, std::uint64_t n) { o.notificationTitleCharacters = std::clamp<std::uint64_t>(n, 1, 10'000); }},
        {"--notification-text-length", K::count,
         [](O& o, double, std::uint64_t n) { o.notificationTextCharacters = std::clamp<std::uint64_t>(n, 1, 100'000); }},
        {"--insight-default-days", K::count,
         [](O& o, double, std::uint64_t n) { o.insightDefaultDays = static_cast<int>(std::clamp<std::uint64_t>(n, 1, 36'600)); }},
        {"--insight-longest-days", K::count,
         [](O& o, double, std::uint64_t n) { o.insightLongestDays = static_cast<int>(std::clamp<std::uint64_t>(n, 1, 36'600)); }},
        {"--search-results", K::count, [](O& o, double, std::uint64_t n) { o.searchResults = static_cast<std::size_t>(n); }},
    };
    return flags;
}

// Has three outcomes: an error when the flag is in the table but its value is bad, success with
// `known` true when the field was written, and success with `known` false when the flag is not in
// the table. The caller must look at the error first and at `known` after it.
platform::Status setNumber(ServerOptions& options, const std::string& flag, const std::string& value, bool& known)
{
    for (const NumberFlag& number : numberFlags()) {
        // Compares contents, as `flag` is a std::string. The match is exact, so the order of the
        // rows does not matter and abbreviated flags are not recognised.
        if (flag != number.name)
            continue;
        known = true;
        if (number.kind == NumberFlag::Kind::seconds) {
            auto seconds = secondsOf(value);
            if (!seconds)
                return platform::makeError(flag + " must be a number of seconds above 0");
            number.set(options, *seconds, 0);
        } else {
            auto count = countOf(value);
            if (!count)
                return platform::makeError(flag + " must be a whole number above 0");
            number.set(options, 0, *count);
        }
        return {};
    }
    // Not an error yet: the flag may still be one of the text flags that parse() tries next.
    known = false;
    return {};
}

} // namespace

platform::Result<ServerOptions> ServerOptions::parse(const std::vector<std::string>& arguments,
                                                     const std::string& defaultCatalogue)
{
    ServerOptions options;
    // Set before the loop so that --catalogue can overwrite it. In the same way a repeated flag
    // that holds one value keeps the last one given.
    options.catalogueFolder = defaultCatalogue;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string flag = arguments[i];
        // Empty optional and empty string differ here: "--host" has no value yet and takes the
        // next argument, while "--host=" has an empty one, which the checks below refuse.
        std::optional<std::string> value;
        if (auto equals = flag.find('='); startsWith(flag, "--") && equals != std::string::npos) {
            value = flag.substr(equals + 1);
            flag = flag.substr(0, equals);
        }
        // Parsing goes on after the help flag, so a bad argument further along still ends in an
        // error.
        if (flag == "--help" || flag == "-h") {
            options.showHelp = true;
            continue;
        }
        // Takes no value. Written as "--development=yes" it does not match here, passes through
        // the tests below and ends as an unknown option.
        if (flag == "--development" && !value) {
            options.development = true;
            continue;
        }
        // From here on each flag needs a value. This comes before the flag is recognised, so an
        // unknown flag standing last is answered with "needs a value", not with "unknown option".
        if (!value) {
            if (i + 1 >= arguments.size())
                return platform::makeError(flag + " needs a value");
            // Advancing `i` consumes the value; without it the next round would read the value as
            // a flag. The argument is taken as it stands, even when it begins with "--".
            value = arguments[++i];
        }
        bool known = false;
        // The table goes first; only flags it does not know reach the chain of text flags below.
        if (auto set = setNumber(options, flag, *value, known); !set)
            return set.error();
        if (known)
            continue;
        if (flag == "--host") {
            if (value->empty())
                return platform::makeError("--host needs an address");
            options.host = *value;
        } else if (flag == "--port") {
            auto port = FormFields::toInteger(*value);
            // 0 is allowed, unlike in the count flags, because it asks for a free port. That is
            // why the port has a branch of its own and no row in the table.
            if (!port || *port < 0 || *port > 65535)
                return platform::makeError("--port must be a number from 0 to 65535");
            options.port = *port;
        } else if (flag == "--data") {
            if (value->empty())
                return platform::makeError("--data needs a folder");
            options.dataFolder = *value;
        } else if (flag == "--database") {
            // Only the scheme is checked here; the rest of the URL is stored as given.
            if (!startsWith(*value, "postgresql://") && !startsWith(*value, "postgres://"))
                return platform::makeError("--database must be a PostgreSQL URL: postgresql://USER@HOST/NAME "
                                           "or postgresql://USER@/NAME?host=/run/postgresql");
            options.database = *value;
        } else if (flag == "--media") {
            if (value->empty())
                return platform::makeError("--media needs a folder");
            options.mediaFolder = *value;
        } else if (flag == "--public-url") {
            auto url = checkedPublicUrl(*value);
            if (!url)
                return url.error();
            options.publicUrl = *url;
        } else if (flag == "--api-key-file" || flag == "--sender-key-file" || flag == "--mail-queue-key-file") {
            // The three key file flags share this check and the error names the one used. The
            // conditional below yields a reference to the chosen field, and its last arm stands
            // for --mail-queue-key-file by elimination.
            if (value->empty())
                return platform::makeError(flag + " needs a file");
            (flag == "--api-key-file"      ? options.apiKeyFile
             : flag == "--sender-key-file" ? options.senderKeyFile
                                           : options.mailQueueKeyFile) = *value;
        } else if (flag == "--catalogue") {
            if (value->empty())
                return platform::makeError("--catalogue needs a folder");
            options.catalogueFolder = *value;
        } else if (flag == "--mail-transport") {
            // Two exact spellings are accepted. As anything else is refused here, the choice below
            // can treat "not smtp" as folder.
            if (*value != "folder" && *value != "smtp")
                return platform::makeError("--mail-transport must be folder or smtp");
            options.mail.transport = *value == "smtp" ? accounts::MailDeliverySettings::Transport::smtp
                                                      : accounts::MailDeliverySettings::Transport::folder;
        } else if (flag == "--smtp-url" || flag == "--smtp-user" || flag == "--smtp-password-file" ||
                   flag == "--smtp-ca-file") {
            if (value->empty())
                return platform::makeError(flag + " needs a value");
            // A reference, so the assignment below writes into the options and not into a copy.
            // The last arm catches whatever the condition above lets in: a flag added there
            // without an arm of its own would overwrite caFile.
            std::string& field = flag == "--smtp-url"             ? options.mail.smtp.url
                                 : flag == "--smtp-user"          ? options.mail.smtp.user
                                 : flag == "--smtp-password-file" ? options.mail.smtp.passwordFile
                                                                  : options.mail.smtp.caFile;
            field = *value;
        } else if (flag == "--mail-from") {
            // The address goes into the From header, where a line break would end the header and
            // start another. Beyond that its form is not checked.
            if (value->empty() || value->find_first_of("\r\n") != std::string::npos)
                return platform::makeError("--mail-from needs an address on one line");
            options.mailFrom = *value;
        } else if (flag == "--grant-editor" || flag == "--revoke-editor") {
            // Only notes the address; the account is not looked up while parsing. Granting and
            // revoking fill separate fields, which lets the check after the loop see that both
            // were asked for.
            if (value->empty())
                return platform::makeError(flag + " needs an e-mail address");
            (flag == "--grant-editor" ? options.grantEditor : options.revokeEditor) = *value;
        } else if (flag == "--console-web") {
            if (value->empty())
                return platform::makeError("--console-web needs a folder");
            options.consoleWebFolder = *value;
        } else if (flag == "--served-name" || flag == "--trusted-proxy") {
            // These two flags collect: each use adds one entry, in the order given, where the
            // other text flags replace the earlier value.
            if (value->empty())
                return platform::makeError(flag + " needs a value");
            (flag == "--served-name" ? options.servedNames : options.trustedProxies).push_back(*value);
        } else {
            return platform::makeError("unknown option " + flag + " (try --help)");
        }
    }
    // The checks from here on need the complete options. Inside the loop they would depend on the
    // order of the flags and refuse, for example, --smtp-url given before --mail-transport smtp.
    if (options.grantEditor && options.revokeEditor)
        return platform::makeError("--grant-editor and --revoke-editor: one at a time");
    // Help is exempt so that --help works alone. The folder is required even with --database, as
    // this test does not look at where the data is kept.
    if (!options.showHelp && options.dataFolder.empty())
        return platform::makeError("--data DIR is required (where the database, pictures and key live)");
    // Mails one instance queued are sent by whichever claims them first.
    if (!options.showHelp && options.database && !options.mailQueueKeyFile)
        return platform::makeError("--database needs --mail-queue-key-file FILE, the same file for every instance: "
                                   "the key queued mails are sealed with (64 hexadecimal digits, such as "
                                   "`openssl rand -hex 32 > FILE` writes)");
    const bool smtp = options.mail.transport == accounts::MailDeliverySettings::Transport::smtp;
    // The transport has no server to fall back on, so a missing URL is reported at start and not
    // when the first mail is due.
    if (smtp && options.mail.smtp.url.empty())
        return platform::makeError("--mail-transport smtp needs --smtp-url smtp://HOST:PORT (or smtps://)");
    // Mail servers refuse the built-in sender's .invalid domain.
    if (smtp && !options.mailFrom)
        return platform::makeError("--mail-transport smtp needs --mail-from with an address of your domain");
    // With the folder transport these four fields would have no effect. Refusing them shows the
    // user that --mail-transport smtp was left out, instead of quietly writing mails to files.
    if (!smtp && (!options.mail.smtp.url.empty() || !options.mail.smtp.user.empty() ||
                  !options.mail.smtp.passwordFile.empty() || !options.mail.smtp.caFile.empty()))
        return platform::makeError("the --smtp- flags need --mail-transport smtp");
    return options;
}

// The defaults in brackets are plain text, not read from the options or from the limits in the
// flag table. Changing a default or adding a flag means editing this text too.
std::string ServerOptions::usage()
{
    // Adjacent literals join into one string, so each line needs its own "\n"; without it two
    // lines of the help would run together.
    return "usage: brazzly-server --data DIR [options]\n"
           "  --host HOST             address to listen on (default 127.0.0.1)\n"
           "  --port N                port to listen on, 0 picks a free one (default 8080)\n"
           "  --data DIR              folder of the database, pictures and key files\n"
           "  --database URL          keep the data in PostgreSQL instead, e.g.\n"
           "                          postgresql://brazzly@/brazzly?host=/run/postgresql\n"
           "  --database-connections N (8)  connections this instance keeps open\n"
           "  --database-connect-timeout S (3)  longest wait for one new connection\n"
           "  --usage-count-shards N (8)  rows each usage count is spread over on PostgreSQL\n"
           "  --retry-after S (2)     what a 503 asks for while the database is away\n"
           "  --catalogue-fallback-check S (30)  on PostgreSQL, how often the catalogue is\n"
           "                          read besides its change notifications\n"
           "  --catalogue-log-keep S (3600)  how long PostgreSQL keeps catalogue changes\n"
           "  --media DIR             the pictures, shared by every instance (DIR/media)\n"
           "  --public-url URL        address put in front of picture paths in answers\n"
           "                          (default http://HOST:PORT)\n"
           "  --api-key-file FILE     read the API key from FILE instead of DIR/api.key\n"
           "  --sender-key-file FILE  read the push sender key from FILE instead of\n"
           "                          DIR/push-sender.key\n"
           "  --mail-queue-key-file FILE  seal queued mails with the key in FILE (64 hex\n"
           "                          digits) instead of DIR/mail-queue.key; needed with\n"
           "                          --database, the same file for every instance\n"
           "  --catalogue DIR         sample catalogue loaded at first start\n"
           "                          (default: the catalogue folder beside the program)\n"
           "  --development           serve the mail outbox page (loopback only)\n"
           "  --served-name NAME      answer Host NAME too (repeatable; * for any)\n"
           "  --trusted-proxy ADDR    believe X-Forwarded-For from ADDR (repeatable)\n"
           "console (the editors' web pages under /console/):\n"
           "  --grant-editor EMAIL    give the account of EMAIL the editor role, then exit\n"
           "  --revoke-editor EMAIL   take the role back (its console sessions end), then exit\n"
           "  --console-idle S (1800) a console session unused this long is signed out\n"
           "  --console-web DIR       the console's pages (default: console/ beside the program)\n"
           "  --notification-title-length N (100), --notification-text-length N (1000)\n"
           "                          the longest notification title and text, in characters\n"
           "  --insight-default-days N (30), --insight-longest-days N (366)\n"
           "                          the insight page's period when none is chosen, and its longest\n"
           "threads:\n"
           "  --io-threads N (the cores this process may use)  --storage-threads N (4)\n"
           "  --account-threads N (16)\n"
           "limits, in seconds or bytes:\n"
           "  --head-timeout S (10)  --body-timeout S (30)  --keep-alive-timeout S (75)\n"
           "  --send-timeout S (60)  --linger-time S (5)  --stop-grace S (10)\n"
           "  --largest-head BYTES (32768)  --largest-body BYTES (1048576)\n"
           "  --most-connections N (16384)  --backlog N (system's)\n"
           "  --connections-per-source N (256)  open connections from one address (IPv6: one /64)\n"
           "  --busy-connections N (half of --most-connections)  --busy-keep-alive-timeout S (5)\n"
           "                          once N are open, idle kept-alive connections close after S\n"
           "  --catalogue-check S (0.05)  --picture-max-age S (86400)  --picture-cache BYTES (67108864)\n"
           "  --log-interval S (0.05)  the longest a request's log line waits for its batch\n"
           "  --largest-picture-bytes BYTES (20971520)  --largest-picture-pixels N (50000000)\n"
           "                          a picture an editor uploads; a larger one is refused from its header\n"
           "mail (queued in accounts.sqlite or the database, sent by a thread of its own):\n"
           "  --mail-transport folder|smtp  .eml files in DIR/outbox (default), or an SMTP server\n"
           "  --smtp-url URL          smtp://HOST:PORT (STARTTLS when offered) or smtps://HOST:PORT\n"
           "  --smtp-user NAME  --smtp-password-file FILE  AUTH with this user (both or neither)\n"
           "  --smtp-ca-file FILE     check the server's certificate against FILE, not the system's\n"
           "  --mail-from ADDRESS     the From header and envelope sender; needed with smtp\n"
           "                          (default Brazzly <no-reply@brazzly.invalid>)\n"
           "  --mail-retry-first S (60)  --mail-retry-longest S (3600)  the delays double between\n"
           "  --mail-give-up S (86400)  a mail not sent by then is dropped with a log line\n"
           "  --smtp-timeout S (60)  --mail-lease S (300)  --mail-poll S (30)\n"
           "push devices:\n"
           "  --device-idle-days N (30)  --registrations-per-hour N (60)  --most-devices N (1000000)\n"
           "accounts:\n"
           "  --sign-ups-per-hour N (20)  new accounts from one source address in an hour\n"
           "health:\n"
           "  --least-free-space BYTES (16777216)  /health answers 503 below this much free space\n"
           "search:\n"
           "  --search-words N (20)    the most different words of one search looked for\n"
           "  --search-results N (200) the most recipes answered under one description\n"
           "Prints the API's base URL on one line once it is ready; stops on SIGINT or SIGTERM,\n"
           "finishing the answers in flight.\n";
}

// Gives the base URL for answers. It takes the bound port as an argument because `port` may be 0,
// in which case the real number exists only once the server listens.
std::string ServerOptions::publicUrlFor(int boundPort) const
{
    // A configured URL is returned as parse() stored it, without the bound port: behind a proxy
    // the public address need not share it.
    if (publicUrl)
        return *publicUrl;
    // Works on a copy, since `host` must stay the address to listen on. The two wildcard addresses
    // mean "every interface" and are no destination for a client, so the loopback address of the
    // same family is shown instead.
    std::string shownHost = host;
    if (shownHost == "0.0.0.0")
        shownHost = "127.0.0.1";
    else if (shownHost == "::")
        shownHost = "::1";
    if (shownHost.find(':') != std::string::npos)
        shownHost = "[" + shownHost + "]";
    return "http://" + shownHost + ":" + std::to_string(boundPort);
}

} // namespace server
