#pragma once
// Deployment settings of the app: where the recipe server is, the API key,
// the web pages and addresses the app opens, and where its data lives.
// They come from a settings file and command-line flags; nothing here has a
// compiled-in server, key or address. A value that is not given stays empty
// and the feature that needs it says so in the debug log when it runs.
//
// The settings file holds one "key = value" per line; blank lines and lines
// starting with "#" are skipped. config/brazzly.settings.example lists every
// key. Flags override the file:
//   --settings FILE        read FILE first (relative paths in it are taken
//                          from FILE's folder)
//   --base-url URL         base_url
//   --api-key-file FILE    api_key_file
//   --data-dir DIR         data_dir
//   --database-file NAME   database_file
//   --set KEY=VALUE        any key of the file
// Both "--flag value" and "--flag=value" are accepted. Arguments that are not
// ours are handed back untouched, so the shell can read its own flags.

#include "platform/base/Result.h"

#include <string>
#include <vector>

namespace brazzly {

struct Settings {
    // The recipe server: scheme, host and path prefix, no trailing "/".
    std::string baseUrl;
    // The account service: scheme, host and its path prefix, no trailing
    // "/" (e.g. http://127.0.0.1:8080/auth). Empty: no accounts.
    std::string accountServiceUrl;
    // The push service: scheme, host and its path prefix, no trailing "/"
    // (e.g. http://127.0.0.1:8080/push). Empty: no push messages.
    std::string pushServiceUrl;
    // The longest any request may take, in seconds, where it names no
    // time-out of its own: a server that stops answering ends as a failed
    // request instead of leaving the app waiting.
    int requestTimeoutSeconds = 30;
    // The API key, read from apiKeyFile. Never logged, shown or written out.
    std::string apiKey;
    std::string apiKeyFile;

    // The app's persistent data folder (picture cache, database, preferences).
    std::string dataDir;
    // The database file name inside dataDir.
    std::string databaseFile = "brazzly.db";
    // The prepared empty database copied in at first start; when empty the
    // one made by the build is used.
    std::string preparedDatabase;

    // Recipe links and sharing.
    std::string recipeLinkBase;    // scheme and host of recipe links
    std::string appLinkAddress;    // the short-link host with "/recipe"
    std::string sharePageAddress;  // the app's share page, path "/Social/Brazzly"
    bool testLink = false;

    // Web pages.
    std::string storePage;         // ends in "/collections/all-items"
    std::string partnerStorePage;  // ends in "/collections/sauces"
    std::string termsPage;
    std::string privacyPage;
    std::string videoWatchPage;
    std::string browserStartPage;

    // Contact addresses.
    std::string contactEmail;
    std::string makerEmail;

    // App stores.
    std::string playStoreAddress;  // web address of the Google Play store
    std::string packageIdentifier; // the app's package identifier
    std::string appStoreId;        // numeric App Store identifier

    // A failed check of the account service at start is tried again after
    // this many seconds, the pause doubling up to the longest.
    int serviceCheckRetrySeconds = 2;
    int serviceCheckLongestRetrySeconds = 60;

    // Push test-topic accounts, held in lower case.
    std::vector<std::string> pushTestAccounts;

    // Usage reports sent to the server at the same time; the others wait
    // their turn (a long recipe sends one per ingredient).
    int usageReportsAtOnce = 4;

    // Screen size the app starts with in headless and window mode.
    int screenWidth = 1080;
    int screenHeight = 2400;
    // The start screen: false shows a start screen of its own that hands
    // over to the main screen; true a start cover that fades out over the
    // main screen.
    bool startCover = false;

    // Pictures. Threads that decode, resize and encode them off the frame.
    int workerThreads = 2;
    // A picture declaring more pixels than this is refused from its header,
    // as a failed download (4096 x 4096 by default: every phone camera's
    // picture fits, a decoded one is 64 MB).
    int picturePixelLimit = 4096 * 4096;
    // Megabytes of decoded pictures kept in memory before those no widget
    // shows are let go, oldest first.
    int pictureMemoryLimitMb = 64;
    // A list cell scrolled more than this many screen pixels off the screen
    // lets go of its picture (pixels and texture); it reads it again from
    // the cache file when it comes near. Never less than the cells' loading
    // margin.
    int pictureReleaseMargin = 2400;

    // The time-out of picture downloads that have none of their own (the
    // list cells keep their 5 seconds), so a picture that never ends cannot
    // hold its connection for ever.
    double pictureTimeoutSeconds = 30;
    // Texts longer than this many characters are shown cut, with "…"; the
    // full text stays where it is kept.
    int textDisplayLimit = 10000;

    // Keys given that this version does not know; the host logs them.
    std::vector<std::string> unknownKeys;

    // Sets one key as written in the settings file. `baseFolder` resolves a
    // relative api_key_file. Fails on a bad value (not on an unknown key,
    // which is noted in unknownKeys).
    platform::Status set(const std::string& key, const std::string& value,
                         const std::string& baseFolder = "");

    // Reads the API key from apiKeyFile, when one is named.
    platform::Status loadApiKey();
};

// What the command line gave: the settings and the arguments that were not ours.
struct SettingsFromCommandLine {
    Settings settings;
    std::vector<std::string> otherArguments;
};

// Parses "key = value" text into `settings`.
platform::Status readSettingsText(Settings& settings, const std::string& text,
                                  const std::string& baseFolder);

// Reads a settings file into `settings`.
platform::Status readSettingsFile(Settings& settings, const std::string& path);

// Builds the settings from the flags above (without the program name) and
// reads the API key file. Fails on a missing or unreadable settings or key
// file and on a flag without its value.
platform::Result<SettingsFromCommandLine> settingsFromCommandLine(const std::vector<std::string>& arguments);

} // namespace brazzly
