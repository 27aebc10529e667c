// The settings file: any bytes. What must hold: nothing throws or crashes;
// settings that were read keep their rules (server addresses are http or
// https with no trailing "/", the database is a plain file name in the data
// folder, screen sizes and the request time-out are above 0); and settings written back as
// "key = value" lines read back the same.

#include "FuzzCheck.h"

#include "config/Settings.h"

namespace {

using brazzly::Settings;
using brazzly::fuzz::shown;

const std::string baseFolder = "/etc/brazzly";

// Every key the file knows, with its member written as it is read.
std::vector<std::pair<std::string, std::string>> keysOf(const Settings& s)
{
    std::string accounts;
    for (const std::string& account : s.pushTestAccounts)
        accounts += (accounts.empty() ? "" : ", ") + account;
    return {
        {"base_url", s.baseUrl},
        {"account_service_url", s.accountServiceUrl},
        {"push_service_url", s.pushServiceUrl},
        {"api_key_file", s.apiKeyFile},
        {"data_dir", s.dataDir},
        {"database_file", s.databaseFile},
        {"prepared_database", s.preparedDatabase},
        {"recipe_link_base", s.recipeLinkBase},
        {"app_link_address", s.appLinkAddress},
        {"share_page_address", s.sharePageAddress},
        {"test_link", s.testLink ? "true" : "false"},
        {"store_page", s.storePage},
        {"partner_store_page", s.partnerStorePage},
        {"terms_page", s.termsPage},
        {"privacy_page", s.privacyPage},
        {"video_watch_page", s.videoWatchPage},
        {"browser_start_page", s.browserStartPage},
        {"contact_email", s.contactEmail},
        {"maker_email", s.makerEmail},
        {"play_store_address", s.playStoreAddress},
        {"package_identifier", s.packageIdentifier},
        {"app_store_id", s.appStoreId},
        {"push_test_accounts", accounts},
        {"request_timeout_seconds", std::to_string(s.requestTimeoutSeconds)},
        {"screen_width", std::to_string(s.screenWidth)},
        {"screen_height", std::to_string(s.screenHeight)},
        {"start_cover", s.startCover ? "true" : "false"},
    };
}

void checkAddress(const std::string& key, const std::string& value)
{
    if (value.empty())
        return;
    FUZZ_CHECK(value.starts_with("http://") || value.starts_with("https://"), key + " = " + shown(value));
    FUZZ_CHECK(!value.ends_with("/"), key + " ends in /: " + shown(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(brazzly::fuzz::textOf(data, size));
    Settings settings;
    if (!brazzly::readSettingsText(settings, text, baseFolder).ok())
        return 0;

    checkAddress("base_url", settings.baseUrl);
    checkAddress("account_service_url", settings.accountServiceUrl);
    checkAddress("push_service_url", settings.pushServiceUrl);
    const std::string& database = settings.databaseFile;
    FUZZ_CHECK(!database.empty() && database != "." && database != ".." && database.find('/') == std::string::npos,
               "database_file = " + shown(database));
    FUZZ_CHECK(settings.screenWidth > 0 && settings.screenHeight > 0, "a screen size of 0 or less");
    FUZZ_CHECK(settings.requestTimeoutSeconds > 0, "a request time-out of 0 or less");
    for (const std::string& account : settings.pushTestAccounts)
        FUZZ_CHECK(!account.empty() && account.find(',') == std::string::npos, "push account " + shown(account));

    std::string written;
    for (const auto& [key, value] : keysOf(settings))
        written += key + " = " + value + "\n";
    Settings again;
    auto status = brazzly::readSettingsText(again, written, baseFolder);
    FUZZ_CHECK(status.ok(), "written settings do not read back: " + status.errorText() + "\n" + written);
    const auto before = keysOf(settings);
    const auto after = keysOf(again);
    for (std::size_t i = 0; i < before.size(); ++i)
        FUZZ_CHECK(before[i] == after[i], before[i].first + " changed: " + shown(before[i].second) + " became "
                                              + shown(after[i].second));
    return 0;
}
