/*
 * Fills a page from one server request and opens its links. Setup() starts GetContent(), which
 * posts the page name, checks and parses the answer into rows and hands over to FillContent().
 * That method spreads the rows over text fields and link slots, and OpenSocial() later reads the
 * slots. A failure at any step returns before rows is replaced.
 */
#include "content/dvPanelTermsConditions.h"

#include "api/dvDatabseManager.h"
#include "app/AppContext.h"
#include "platform/base/WebAddress.h"
#include "platform/json/JsonRecord.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "store/dvLocalDatabase.h"

namespace brazzly {

namespace {

const platform::LogPrefix logPrefix("dvPanelTermsConditions", 29, 30);

std::string withoutSurroundingSpace(const std::string& text)
{
    const char* space = " \t\r\n\f\v";
    auto first = text.find_first_not_of(space);
    // For " Hi \n" the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
    // Text of nothing but blanks gives an empty string.
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(space) - first + 1);
}

} // namespace

void dvPanelTermsConditions::Setup()
{
    if (_backBTNPNL) {
        // Without a local store nobody counts as signed in, and the bar shows.
        bool signedIn = dvLocalDatabase::instance && dvLocalDatabase::instance->GetNumberUsers() == 1;
        _backBTNPNL->setActive(!signedIn);
    }
    startSequence(GetContent());
}

platform::Sequence dvPanelTermsConditions::GetContent()
{
    // Every page but the terms reports its failures under this heading.
    std::string heading = page == "TC" ? "Terms & Conditions" : "Privacy Policy";
    platform::HttpRequest request =
        dvDatabseManager::makeRequest(endpoints::getContent, {{"REQUEST_METHOD", "POST"}, {"page", page}});
    platform::HttpResult result = co_await AppContext::current().http().send(std::move(request));
    std::string answer = result.ok() ? withoutSurroundingSpace(result.text) : std::string();
    // A successful answer of blanks only is treated like a failed request, but has no error text
    // to log.
    if (answer.empty()) {
        if (!result.ok())
            logPrefix.write("GetContent failed: " + result.errorText);
        if (dvDatabseManager::instance)
            dvDatabseManager::instance->DatabaseError(heading);
        co_return;
    }
    auto read = platform::readRecord<contentRows>(answer);
    // An answer that cannot be parsed is only logged; DatabaseError() is not called for it.
    if (!read) {
        logPrefix.write("GetContent answer unreadable: " + read.errorText());
        co_return;
    }
    rows = std::move(read).value();
    FillContent(0, 0, 0);
}

void dvPanelTermsConditions::FillContent(int i, int j, int k)
{
    if (!rows.thecontent)
        return;
    const std::vector<contentRow>& page = *rows.thecontent;
    auto count = [](const auto& list) { return static_cast<int>(list.size()); };
    // j moves on for text rows and k for link rows. The rows text, url, text with two fields fill
    // field 0, slot 0 and field 1. The loop ends once the last field is used, so link rows have to
    // come before that point.
    for (; i < count(page) && j < count(_content); ++i) {
        const contentRow& row = page[static_cast<std::size_t>(i)];
        if (row.tag == "url") {
            // More link rows than slots: the extra ones have no button.
            if (k < count(_sociallinks))
                _sociallinks[static_cast<std::size_t>(k)] = row.content;
            ++k;
        } else {
            // An empty field entry still uses up its row, which keeps later rows in their places.
            if (platform::ui::Text* field = _content[static_cast<std::size_t>(j)])
                field->setText(row.content);
            ++j;
        }
    }
}

void dvPanelTermsConditions::OpenSocial(int v)
{
    if (v < 0 || v >= static_cast<int>(_sociallinks.size()))
        return;
    const std::string& address = _sociallinks[static_cast<std::size_t>(v)];
    // A slot stays empty until a "url" row fills it.
    if (address.empty())
        return;
    // The address is the server's: a web page or nothing.
    if (!platform::isWebAddress(address)) {
        logPrefix.write("the link is not a web page, not opened: " + address);
        return;
    }
    AppContext::current().system().openAddress(address);
}

} // namespace brazzly
