// Reading the largest answers the app gets from brazzly-server into its
// records: the 500-recipe list, a search that finds all 500, and a recipe's
// details with twenty ingredients, fetched from the real server once. Each
// sample reads all three; the baselines, timed in the same samples on the
// same texts:
//   - nlohmann's plain parse (the records' reader parses with it, then maps);
//   - simdjson's parse, and simdjson mapped into the same records by a small
//     reader of this file (the field rules the answers need: numbers, numeric
//     strings, texts and lists of records), to see what adopting it behind
//     the record visitor would bring.

#include "bench/e2e/BenchWorld.h"
#include "bench/support/BenchCatalogue.h"
#include "bench/support/FigureCounters.h"
#include "api/recipeDetailsRows.h"
#include "api/recipeRows.h"
#include "api/recipecategoriesRows.h"
#include "platform/json/JsonRecord.h"
#include "shell/PlainHttpGet.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <charconv>
#include <chrono>
#include <optional>

namespace brazzly::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The answers' field rules, over simdjson's document.
class SimdjsonRecordReader {
public:
    // A simdjson object is only a view into the parser's document. The reader must therefore be
    // done before that parser parses again or is destroyed.
    explicit SimdjsonRecordReader(simdjson::dom::object object) : m_object(object) {}

    // Lets the record drive the read: its fields() calls this reader once per field, and the
    // overload for the field's type does the conversion. A bad field does not stop the others. It
    // only clears m_ok, so a false result can come with a partly filled record. An element that is
    // not an object fails before the record is touched.
    template <class Record>
    static bool read(simdjson::dom::element element, Record& record)
    {
        simdjson::dom::object object;
        if (element.get(object))
            return false;
        SimdjsonRecordReader reader(object);
        record.fields(reader);
        return reader.m_ok;
    }

    // A missing or null key leaves the field at its default and is no failure. The conversion
    // stands before && so that it still runs when an earlier field has failed.
    void operator()(const char* name, int& field)
    {
        if (auto value = find(name))
            m_ok = readNumber(*value, field) && m_ok;
    }
    void operator()(const char* name, float& field)
    {
        if (auto value = find(name))
            m_ok = readNumber(*value, field) && m_ok;
    }
    void operator()(const char* name, std::string& field)
    {
        if (auto value = find(name)) {
            std::string_view text;
            // get returns an error code, so zero means success. A value of another type leaves
            // text empty, which empties the field and fails the read.
            m_ok = !value->get(text) && m_ok;
            field.assign(text);
        }
    }
    // Reads a list of nested records. The optional stays as it was when the key is missing, null
    // or not an array, though only the last of these fails the read. A bad element is still
    // appended, so the list keeps its length while the whole read reports false.
    template <class Record>
    void operator()(const char* name, std::optional<std::vector<Record>>& field)
    {
        auto value = find(name);
        if (!value)
            return;
        simdjson::dom::array array;
        if (value->get(array)) {
            m_ok = false;
            return;
        }
        std::vector<Record> list;
        list.reserve(array.size());
        for (simdjson::dom::element element : array) {
            Record record;
            m_ok = read(element, record) && m_ok;
            list.push_back(std::move(record));
        }
        field = std::move(list);
    }

private:
    // Folds a missing key and a null value into one answer, so the overloads need a single test.
    // The null test comes second because value is set only once the lookup has succeeded.
    std::optional<simdjson::dom::element> find(const char* name)
    {
        simdjson::dom::element value;
        if (m_object.at_key(name).get(value) || value.is_null())
            return std::nullopt;
        return value;
    }

    // Takes a number in either form the answers use. A numeric string has to be consumed to its
    // end: "42" gives 42, while "42px", "" and " 42" fail, and so does "4.5" for an int.
    template <class Number>
    static bool readNumber(simdjson::dom::element value, Number& field)
    {
        if (std::string_view text; !value.get(text)) {
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), field);
            return error == std::errc() && end == text.data() + text.size();
        }
        // Reading as double accepts JSON integers too, so 7 arrives as 7.0 and is cast to the
        // field's type. A bare 4.5 going into an int field becomes 4.
        double number = 0;
        if (value.get(number))
            return false;
        field = static_cast<Number>(number);
        return true;
    }

    simdjson::dom::object m_object;
    bool m_ok = true;
};

struct Answers {
    std::string list;
    std::string search;
    std::string details;
};

// Turns any status but 200 into an error naming the endpoint, so an error page is never timed as
// if it were an answer.
platform::Result<std::string> post(const BenchServer& server, const std::string& endpoint,
                                   std::vector<platform::FormField> fields)
{
    auto page = shell::PlainHttpGet::postForm(server.baseUrl() + endpoint, fields);
    if (!page)
        return page.error();
    if (page->status != 200)
        return platform::Error{endpoint + " answered " + std::to_string(page->status)};
    return page->body;
}

// Asks for the categories first, because the list request needs the numeric id and only the
// category's name is known here. The three answers are then fetched once and kept as text, which
// leaves the network out of the timings.
platform::Result<Answers> fetchAnswers(const BenchServer& server)
{
    auto categories = shell::PlainHttpGet::fetch(server.baseUrl() + "/getRecipeCategories.php");
    if (!categories)
        return categories.error();
    auto rows = platform::readRecord<recipecategoriesRows>(categories->body);
    if (!rows || !rows->categories)
        return platform::Error{"the categories did not read"};
    int id = 0;
    for (const recipecategoriesMap& category : *rows->categories)
        if (category.category == BenchCatalogue::categoryName)
            id = category.id;
    std::string idText = std::to_string(id);
    // The id is sent twice, plain and between colons: 12 goes out as "12" and ":12:".
    auto list = post(server, "/getRecipesCatListOrder.php", {{"id", idText}, {"idlist", ":" + idText + ":"}});
    auto search = post(server, "/searchNameIngredient.php", {{"REQUEST_METHOD", "POST"}, {"ingredients", "Bench"}});
    auto details = post(server, "/getRecipeDetails.php", {{"name", BenchCatalogue::recipeName(1)}});
    // Looks at the results in request order, so the error handed back is the first one when
    // several requests failed.
    for (const auto* answer : {&list, &search, &details})
        if (!*answer)
            return answer->error();
    return Answers{*list, *search, *details};
}

struct ReadingFigures {
    double records = 0; // microseconds per sample, medians
    double nlohmann = 0;
    double simdjsonParse = 0;
    double simdjsonRecords = 0;
    std::size_t bytes = 0;
};

// Uses the steady clock, which a change of the system time cannot move, and keeps fractions of a
// microsecond.
template <class Work>
double microsecondsOf(Work&& work)
{
    auto started = Clock::now();
    work();
    return std::chrono::duration<double, std::micro>(Clock::now() - started).count();
}

// Times the four ways of reading one after another in each of 300 rounds, so a slow spell of the
// machine tends to hit them alike, and takes medians so that single outliers count little. A round
// with a failed read sets failure and gives up all figures.
std::optional<ReadingFigures> measure(const Answers& answers, std::string& failure)
{
    constexpr int samples = 300;
    // Reused for all samples, so its buffers are grown early on and later parses mostly run
    // without allocating.
    simdjson::dom::parser parser;
    // simdjson reads from padded buffers; the copies are made once, outside the samples.
    const simdjson::padded_string list(answers.list), search(answers.search), details(answers.details);
    std::vector<double> records, nlohmann, simdParse, simdRecords;
    for (int i = 0; i < samples; ++i) {
        bool read = true;
        // This step assigns read afresh, and the simdjson steps only add their results to it, so
        // it has to come first in the round. The records are also destroyed inside the lambda,
        // which puts their release into the time, as in the simdjson records step.
        records.push_back(microsecondsOf([&] {
            auto a = platform::readRecord<recipeRows>(answers.list);
            auto b = platform::readRecord<recipeRows>(answers.search);
            auto c = platform::readRecord<recipeDetailsRows>(answers.details);
            read = a && b && c && a->recipes && a->recipes->size() == BenchWorld::listRecipes;
            benchmark::DoNotOptimize(c);
        }));
        nlohmann.push_back(microsecondsOf([&] {
            for (const std::string* text : {&answers.list, &answers.search, &answers.details}) {
                // The last argument turns exceptions off: bad text would give a discarded value
                // instead of a throw.
                auto json = nlohmann::json::parse(*text, nullptr, false);
                benchmark::DoNotOptimize(json);
            }
        }));
        simdParse.push_back(microsecondsOf([&] {
            for (const simdjson::padded_string* text : {&list, &search, &details}) {
                simdjson::dom::element document;
                read = !parser.parse(*text).get(document) && read;
                benchmark::DoNotOptimize(document);
            }
        }));
        simdRecords.push_back(microsecondsOf([&] {
            recipeRows a, b;
            recipeDetailsRows c;
            simdjson::dom::element document;
            // Each document is mapped before the next parse, because parsing again with the same
            // parser invalidates the earlier document.
            read = !parser.parse(list).get(document) && SimdjsonRecordReader::read(document, a) && read;
            read = !parser.parse(search).get(document) && SimdjsonRecordReader::read(document, b) && read;
            read = !parser.parse(details).get(document) && SimdjsonRecordReader::read(document, c) && read;
            read = read && a.recipes && a.recipes->size() == BenchWorld::listRecipes;
            benchmark::DoNotOptimize(c);
        }));
        if (!read) {
            failure = "an answer did not read";
            return std::nullopt;
        }
    }
    // The order must follow the members of ReadingFigures, as the values are matched by position.
    return ReadingFigures{median(records), median(nlohmann), median(simdParse), median(simdRecords),
                          answers.list.size() + answers.search.size() + answers.details.size()};
}

// Measures on the first call and keeps the result, so the three benchmarks below compare figures
// from the same samples. A failed fetch or read is kept as well and reported to each of them
// without a retry. The pointer stays valid because the figures are static.
const ReadingFigures* readingFigures(benchmark::State& state)
{
    static std::optional<ReadingFigures> figures;
    static std::string failure;
    if (!figures && failure.empty()) {
        BenchWorld* world = BenchWorld::get(state);
        // BenchWorld::get has already marked this benchmark as skipped and keeps its own reason,
        // so nothing is stored here.
        if (!world)
            return nullptr;
        auto answers = fetchAnswers(world->server());
        if (!answers)
            failure = answers.errorText();
        else
            figures = measure(*answers, failure);
    }
    if (!figures) {
        state.SkipWithError(failure.c_str());
        return nullptr;
    }
    return &*figures;
}

void BM_AnswersIntoRecordsVsNlohmannParse(benchmark::State& state)
{
    const ReadingFigures* figures = nullptr;
    // With one iteration, the benchmark's own time is that of fetching and sampling, or next to
    // nothing when the figures exist already. The numbers to read are the reported ones.
    for (auto _ : state)
        figures = readingFigures(state);
    if (!figures)
        return;
    reportRatio(state, figures->records, figures->nlohmann, 1.2, "us");
    state.counters["bytes"] = static_cast<double>(figures->bytes);
}
BENCHMARK(BM_AnswersIntoRecordsVsNlohmannParse)->Iterations(1)->Unit(benchmark::kMillisecond);

// Compares the bare parses, with no records filled on either side.
void BM_SimdjsonParseVsNlohmannParse(benchmark::State& state)
{
    const ReadingFigures* figures = nullptr;
    for (auto _ : state)
        figures = readingFigures(state);
    if (figures)
        reportRatio(state, figures->simdjsonParse, figures->nlohmann, std::nullopt, "us");
}
BENCHMARK(BM_SimdjsonParseVsNlohmannParse)->Iterations(1)->Unit(benchmark::kMillisecond);

// Adopting simdjson is worth it only at a third of today's cost or less.
void BM_SimdjsonRecordsVsRecords(benchmark::State& state)
{
    const ReadingFigures* figures = nullptr;
    for (auto _ : state)
        figures = readingFigures(state);
    // Both figures cover parsing and filling the records, so they compare the complete reads.
    if (figures)
        reportRatio(state, figures->simdjsonRecords, figures->records, std::nullopt, "us");
}
BENCHMARK(BM_SimdjsonRecordsVsRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace brazzly::bench
