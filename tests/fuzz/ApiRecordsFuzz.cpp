// The recipe server's answers as the app reads them: any bytes, read as
// every answer record of api/. What must hold: nothing throws or crashes,
// and a record that was read, written back and read again is the same
// record (so the reader kept nothing it cannot stand behind, and the writer
// loses nothing the reader took).

#include "FuzzCheck.h"

#include "api/appUser.h"
#include "api/categoriesRows.h"
#include "api/contentRows.h"
#include "api/cookingTimeRows.h"
#include "api/recipeDetailsRows.h"
#include "api/recipeRows.h"
#include "api/recipecategoriesRows.h"
#include "api/surveyMap.h"
#include "platform/json/JsonRecord.h"

namespace {

using namespace brazzly;

template <class Record>
void readWriteRead(const nlohmann::json& parsed, const char* name)
{
    platform::Result<Record> first = [&]() -> platform::Result<Record> {
        try {
            return platform::JsonRecordReader::read<Record>(parsed, "");
        } catch (const std::exception& error) {
            fuzz::checkFailed("no exception", std::string(name) + ": " + error.what(), __FILE__, __LINE__);
        }
    }();
    if (!first)
        return;
    const std::string written = platform::writeRecord(*first);
    platform::Result<Record> again = platform::readRecord<Record>(written);
    FUZZ_CHECK(again.ok(), std::string(name) + " written as " + written + " does not read back: " + again.errorText());
    const std::string rewritten = platform::writeRecord(*again);
    FUZZ_CHECK(rewritten == written, std::string(name) + " changed on the way round:\n  " + written + "\n  " + rewritten);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = brazzly::fuzz::textOf(data, size);
    auto parsed = platform::parseJson(text);
    if (!parsed)
        return 0;
    readWriteRead<categoriesRows>(*parsed, "categoriesRows");
    readWriteRead<recipecategoriesRows>(*parsed, "recipecategoriesRows");
    readWriteRead<cookingTimeRows>(*parsed, "cookingTimeRows");
    readWriteRead<recipeRows>(*parsed, "recipeRows");
    readWriteRead<recipeDetailsRows>(*parsed, "recipeDetailsRows");
    readWriteRead<contentRows>(*parsed, "contentRows");
    readWriteRead<surveyMap>(*parsed, "surveyMap");
    readWriteRead<appUser>(*parsed, "appUser");
    return 0;
}
