/*
 * Turns a settings file and command-line flags into a filled Settings object. Both sources end in
 * Settings::set, which finds the key, checks or resolves the value and stores it in the matching
 * member. The file gets there through readSettingsFile and readSettingsText, the flags through a
 * list of overrides held back until the file has been read. The API key is loaded last, since
 * either source may name its file. The first error ends the reading and gains its line number and
 * path on the way up. A refused value leaves the member as it was, because the readers write their
 * output after the checks.
 */
#include "config/Settings.h"

#include "platform/base/PlainText.h"
#include "platform/files/Files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace brazzly {

namespace {

std::string trimmed(const std::string& text)
{
    // Text made of blanks alone gives an empty string; past this test the search from the back is
    // sure to find a character. "\r" is in the set, so a file with Windows line ends reads the
    // same.
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    auto end = text.find_last_not_of(" \t\r\n");
    // `end` is the index of the last character kept, hence the + 1: " a b " has begin 1 and end 3,
    // so three characters, "a b", remain.
    return text.substr(begin, end - begin + 1);
}

// "conf/app.settings" gives "conf". A bare file name gives an empty string, which resolved() takes
// as a sign to leave relative paths as written.
std::string folderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string resolved(const std::string& path, const std::string& baseFolder)
{
    // An empty path has to stay empty: loadApiKey reads that as "no key file named", and joining
    // it to the folder could make it look like a path.
    if (path.empty() || path.front() == '/' || baseFolder.empty())
        return path;
    return platform::joinPath(baseFolder, path);
}

platform::Status readInt(const std::string& key, const std::string& value, int& out)
{
    int parsed = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // The parse must also use up the whole value: "30s" yields 30 but stops at the "s" and is
    // refused. Empty text and numbers too large for an int come back as errors from from_chars,
    // and zero is refused with the negatives.
    if (error != std::errc() || end != value.data() + value.size() || parsed <= 0)
        return platform::makeError("setting " + key + " needs a positive whole number, got \"" + value + "\"");
    out = parsed;
    return {};
}

platform::Status readSeconds(const std::string& key, const std::string& value, double& out)
{
    double parsed = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // Written as !(parsed > 0) so that NaN fails too; `parsed <= 0` would be false for it.
    // from_chars accepts "inf" as a number, which is why finiteness is tested separately.
    // Fractions such as "0.5" pass.
    if (error != std::errc() || end != value.data() + value.size() || !(parsed > 0) || !std::isfinite(parsed))
        return platform::makeError("setting " + key + " needs a positive number of seconds, got \"" + value + "\"");
    out = parsed;
    return {};
}

platform::Status readBool(const std::string& key, const std::string& value, bool& out)
{
    auto word = platform::asciiLowerCase(value);
    if (word == "1" || word == "true" || word == "yes" || word == "on") {
        out = true;
        return {};
    }
    // An empty value counts as false, so a line "start_cover =" switches the cover off instead of
    // failing.
    if (word == "0" || word == "false" || word == "no" || word == "off" || word.empty()) {
        out = false;
        return {};
    }
    return platform::makeError("setting " + key + " needs true or false, got \"" + value + "\"");
}

// `key` serves the error messages alone; set() passes it for the two other services and relies on
// the default for base_url.
platform::Status readBaseUrl(const std::string& value, std::string& out, const std::string& key = "base_url")
{
    // Every request address starts with this text, so a blank or control
    // character in it can only be a slip.
    if (std::any_of(value.begin(), value.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
        return platform::makeError("setting " + key + " holds a blank or control character");
    std::string url = value;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    if (!url.empty() && url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        return platform::makeError("setting " + key + " must start with http:// or https://");
    out = url;
    return {};
}

// An empty value is refused here, unlike in most text settings, so the default file name cannot be
// blanked out.
platform::Status readFileName(const std::string& key, const std::string& value, std::string& out)
{
    // The database lives in the data folder; a name with folders in it would
    // put it somewhere else.
    if (value.empty() || value == "." || value == ".." || value.find('/') != std::string::npos)
        return platform::makeError("setting " + key + " must be a plain file name, got \"" + value + "\"");
    out = value;
    return {};
}

std::vector<std::string> splitAccounts(const std::string& value)
{
    std::vector<std::string> accounts;
    std::size_t start = 0;
    // `<=` lets the loop run once more after a trailing comma: for "Ann," start becomes 4, the
    // size of the text, where substr still is valid and gives an empty piece that is dropped.
    // "Ann, ,BOB" gives "ann" and "bob".
    while (start <= value.size()) {
        auto comma = value.find(',', start);
        auto piece = trimmed(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty())
            accounts.push_back(platform::asciiLowerCase(piece));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return accounts;
}

} // namespace

// Setting a key again overwrites the earlier value, which is what lets flags override the file.
// Success does not mean that the key was known: see unknownKeys at the end.
platform::Status Settings::set(const std::string& key, const std::string& value, const std::string& baseFolder)
{
    struct TextKey {
        const char* name;
        std::string Settings::*member;
    };
    // Keys whose text is stored exactly as given, without a check, an empty value included. A new
    // plain text setting needs just a member and a row here; one that needs checking or resolving
    // belongs in the tests below.
    static const TextKey textKeys[] = {
        {"recipe_link_base", &Settings::recipeLinkBase},
        {"app_link_address", &Settings::appLinkAddress},
        {"share_page_address", &Settings::sharePageAddress},
        {"store_page", &Settings::storePage},
        {"partner_store_page", &Settings::partnerStorePage},
        {"terms_page", &Settings::termsPage},
        {"privacy_page", &Settings::privacyPage},
        {"video_watch_page", &Settings::videoWatchPage},
        {"browser_start_page", &Settings::browserStartPage},
        {"contact_email", &Settings::contactEmail},
        {"maker_email", &Settings::makerEmail},
        {"play_store_address", &Settings::playStoreAddress},
        {"package_identifier", &Settings::packageIdentifier},
        {"app_store_id", &Settings::appStoreId},
    };
    for (const auto& textKey : textKeys) {
        if (key == textKey.name) {
            this->*textKey.member = value;
            return {};
        }
    }
    if (key == "base_url")
        return readBaseUrl(value, baseUrl);
    if (key == "account_service_url")
        return readBaseUrl(value, accountServiceUrl, key);
    if (key == "push_service_url")
        return readBaseUrl(value, pushServiceUrl, key);
    if (key == "api_key_file") {
        apiKeyFile = resolved(value, baseFolder);
        return {};
    }
    // This needs its own test: without it the key would fall through to unknownKeys and be
    // accepted with success.
    if (key == "api_key")
        return platform::makeError("the API key is read from a key file (api_key_file), not written in the settings");
    if (key == "data_dir") {
        dataDir = resolved(value, baseFolder);
        return {};
    }
    if (key == "database_file")
        return readFileName(key, value, databaseFile);
    if (key == "prepared_database") {
        preparedDatabase = resolved(value, baseFolder);
        return {};
    }
    if (key == "test_link")
        return readBool(key, value, testLink);
    if (key == "push_test_accounts") {
        // The whole list is replaced, so accounts from a flag do not add to those from the file.
        pushTestAccounts = splitAccounts(value);
        return {};
    }
    if (key == "service_check_retry_seconds")
        return readInt(key, value, serviceCheckRetrySeconds);
    if (key == "service_check_longest_retry_seconds")
        return readInt(key, value, serviceCheckLongestRetrySeconds);
    if (key == "usage_reports_at_once")
        return readInt(key, value, usageReportsAtOnce);
    if (key == "request_timeout_seconds")
        return readInt(key, value, requestTimeoutSeconds);
    if (key == "screen_width")
        return readInt(key, value, screenWidth);
    if (key == "screen_height")
        return readInt(key, value, screenHeight);
    if (key == "start_cover")
        return readBool(key, value, startCover);
    if (key == "worker_threads")
        return readInt(key, value, workerThreads);
    if (key == "picture_pixel_limit")
        return readInt(key, value, picturePixelLimit);
    if (key == "picture_memory_limit_mb")
        return readInt(key, value, pictureMemoryLimitMb);
    if (key == "picture_release_margin")
        return readInt(key, value, pictureReleaseMargin);
    if (key == "picture_timeout_seconds")
        return readSeconds(key, value, pictureTimeoutSeconds);
    if (key == "text_display_limit")
        return readInt(key, value, textDisplayLimit);
    // A key given twice is noted twice. Returning success keeps a settings file with extra keys
    // usable.
    unknownKeys.push_back(key);
    return {};
}

platform::Status Settings::loadApiKey()
{
    // Naming no key file is not an error; apiKey simply keeps its present value.
    if (apiKeyFile.empty())
        return {};
    auto text = platform::readFileText(apiKeyFile);
    if (!text)
        return platform::makeError("cannot read the API key file " + apiKeyFile + ": " + text.errorText());
    auto key = trimmed(*text);
    // The key goes into a form field; anything but printable ASCII means the
    // wrong file was named. The message never quotes the file's content.
    bool printable = !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
    // Trimming has already removed a final line break, so a blank or line break still present lies
    // inside the text and fails the test. An empty file fails as well.
    if (!printable)
        return platform::makeError("the API key file " + apiKeyFile + " must hold one line of printable characters");
    apiKey = key;
    return {};
}

// Lines are applied as they are read, so after an error `settings` keeps what the earlier lines
// set.
platform::Status readSettingsText(Settings& settings, const std::string& text, const std::string& baseFolder)
{
    std::size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        auto line = trimmed(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Moving on before the line is examined keeps the `continue` below from reading the same
        // line for ever. Skipped lines are counted too, so the number in a message matches the one
        // an editor shows.
        start = end == std::string::npos ? text.size() : end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        // The first "=" splits the line, so a value may hold more of them: "terms_page = a?b=c"
        // gives the value "a?b=c". A "#" after the start of a line is part of the value.
        auto equals = line.find('=');
        if (equals == std::string::npos)
            return platform::makeError("settings line " + std::to_string(lineNumber) + " has no \"=\"");
        auto key = trimmed(line.substr(0, equals));
        auto value = trimmed(line.substr(equals + 1));
        if (key.empty())
            return platform::makeError("settings line " + std::to_string(lineNumber) + " has no key");
        auto status = settings.set(key, value, baseFolder);
        if (!status)
            return platform::makeError("settings line " + std::to_string(lineNumber) + ": " + status.errorText());
    }
    return {};
}

platform::Status readSettingsFile(Settings& settings, const std::string& path)
{
    auto text = platform::readFileText(path);
    if (!text)
        return platform::makeError("cannot read the settings file " + path + ": " + text.errorText());
    // The file's own folder is the base for relative paths, so "api_key_file = key.txt" in
    // "conf/app.settings" means "conf/key.txt", wherever the app was started.
    auto status = readSettingsText(settings, *text, folderOf(path));
    if (!status)
        return platform::makeError(path + ": " + status.errorText());
    return {};
}

// Works in two passes: the arguments are first sorted into a settings file, overrides and
// leftovers, then the settings are applied in the order file, overrides, API key.
platform::Result<SettingsFromCommandLine> settingsFromCommandLine(const std::vector<std::string>& arguments)
{
    struct Flag {
        const char* name;
        const char* key; // nullptr: the flag has its own handling
    };
    static const Flag flags[] = {
        {"--settings", nullptr},
        {"--set", nullptr},
        {"--base-url", "base_url"},
        {"--api-key-file", "api_key_file"},
        {"--data-dir", "data_dir"},
        {"--database-file", "database_file"},
    };

    // Flags are applied after the settings file, whatever their order, so a
    // flag always overrides the file.
    SettingsFromCommandLine result;
    std::string settingsFile;
    // Kept in the order given, so when a key is repeated the last one wins. Of several --settings
    // flags just the last file is read.
    std::vector<std::pair<std::string, std::string>> overrides;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        const Flag* matched = nullptr;
        std::string value;
        bool hasValue = false;
        for (const auto& flag : flags) {
            std::string name = flag.name;
            if (argument == name) {
                matched = &flag;
            } else if (argument.rfind(name + "=", 0) == 0) {
                matched = &flag;
                // The "=" is part of the comparison, so "--settings=x" is not mistaken for --set.
                // For "--set=screen_width=720" the value is "screen_width=720", which is split
                // again further down.
                value = argument.substr(name.size() + 1);
                hasValue = true;
            }
            if (matched)
                break;
        }
        if (!matched) {
            result.otherArguments.push_back(argument);
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return platform::makeError(std::string("flag ") + matched->name + " needs a value");
            // The next argument is taken as the value whatever it looks like, even another flag,
            // and the loop then steps over it.
            value = arguments[++i];
        }
        if (std::string(matched->name) == "--settings") {
            settingsFile = value;
        } else if (std::string(matched->name) == "--set") {
            auto equals = value.find('=');
            if (equals == std::string::npos)
                return platform::makeError("flag --set needs KEY=VALUE");
            overrides.emplace_back(trimmed(value.substr(0, equals)), trimmed(value.substr(equals + 1)));
        } else {
            // `key` is not null here: the two flags without one were handled by the branches
            // above.
            overrides.emplace_back(matched->key, value);
        }
    }

    if (!settingsFile.empty()) {
        auto status = readSettingsFile(result.settings, settingsFile);
        if (!status)
            return status.error();
    }
    for (const auto& [key, value] : overrides) {
        // No base folder is passed, so a relative path from a flag stays as typed, unlike one from
        // the file.
        auto status = result.settings.set(key, value);
        if (!status)
            return status.error();
    }
    auto keyStatus = result.settings.loadApiKey();
    if (!keyStatus)
        return keyStatus.error();
    return result;
}

} // namespace brazzly
