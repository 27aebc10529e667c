/*
 * Answers requests for usage figures as JSON, as an SVG chart or as a CSV download. The handlers
 * share one path: period() checks the dates, the user store or push service supplies the rows,
 * InsightReport shapes them, and a reply is built. A bad period stops the request before anything
 * is read, and a failed read ends it with storeFailure() instead of a partial answer. The handlers
 * keep no results between requests.
 */
#include "server/console/InsightApi.h"

#include "server/console/ConsoleAnswers.h"
#include "server/console/InsightReport.h"
#include "server/push/PushService.h"

#include <nlohmann/json.hpp>


namespace server::console {

namespace {

HttpReply jsonAnswer(int status, const nlohmann::json& body)
{
    // By default dump() throws on text that is not valid UTF-8. The replace handler puts U+FFFD
    // there instead, so one bad name or comment cannot spoil the whole answer.
    HttpReply reply = HttpReply::json(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    reply.status = status;
    return reply;
}

HttpReply periodRefused(const platform::Error& error)
{
    // Keyed by the field at fault, so the body reads {"errors": {"period": "..."}}.
    return jsonAnswer(422, {{"errors", {{"period", error.message}}}});
}

nlohmann::json daysJson(const std::vector<DayBarChart::Day>& days)
{
    nlohmann::json list = nlohmann::json::array();
    for (const DayBarChart::Day& day : days)
        list.push_back({{"day", day.day}, {"count", day.count}});
    return list;
}

nlohmann::json surveysJson(const InsightReport::SurveySummary& summary)
{
    // Begins as an explicit array, so a summary without aspects gives [] and not null.
    nlohmann::json aspects = nlohmann::json::array();
    for (const InsightReport::Aspect& aspect : summary.aspects)
        aspects.push_back(
            {{"name", aspect.name}, {"stars", aspect.stars}, {"average", aspect.average}, {"rated", aspect.rated}});
    nlohmann::json comments = nlohmann::json::array();
    for (const auto& [userid, comment] : summary.comments)
        comments.push_back({{"userid", userid}, {"comment", comment}});
    return {{"answers", summary.answers},
            {"undated", summary.undated},
            {"aspects", std::move(aspects)},
            {"comments", std::move(comments)}};
}

} // namespace

HttpReply InsightApi::storeFailure(const platform::Error& error) const
{
    // ConsoleAnswers logs the one line.
    return ConsoleAnswers::storeFailure(error);
}

platform::Result<InsightPeriod> InsightApi::period(std::string_view from, std::string_view to) const
{
    // The clock is read on each request, so a default period moves on with the day while the
    // server runs.
    return InsightPeriod::choose(from, to, m_parts.clock(), m_parts.limits);
}

HttpReply InsightApi::figures(std::string_view from, std::string_view to)
{
    auto chosen = period(from, to);
    if (!chosen)
        return periodRefused(chosen.error());
    // The chosen period's own texts are passed on, not the request's, so empty parameters have
    // become real dates by now.
    auto added = m_parts.users.ingredientAddedByDay(chosen->firstText(), chosen->lastText());
    if (!added)
        return storeFailure(added.error());
    auto visits = m_parts.users.storeVisitsByDay(chosen->firstText(), chosen->lastText());
    if (!visits)
        return storeFailure(visits.error());
    auto surveys = m_parts.users.surveys(chosen->firstText(), chosen->lastText());
    if (!surveys)
        return storeFailure(surveys.error());

    nlohmann::json ingredients = nlohmann::json::array();
    // The totals and the per-day list below come from the same rows, so one read serves both.
    for (const InsightReport::IngredientTotal& total : InsightReport::ingredientTotals(*added))
        ingredients.push_back({{"item", total.item}, {"name", total.name}, {"added", total.added}});
    // Takes no dates: the device counts are the same whichever period is chosen.
    auto perTopic = m_parts.push.devicesPerTopic();
    if (!perTopic)
        return storeFailure(perTopic.error());
    nlohmann::json devices = nlohmann::json::array();
    for (const auto& [topic, count] : *perTopic)
        devices.push_back({{"topic", topic}, {"devices", count}});
    return jsonAnswer(200, {{"period", {{"from", chosen->firstText()}, {"to", chosen->lastText()},
                                        {"days", chosen->dayCount()}}},
                            {"ingredients", std::move(ingredients)},
                            {"ingredientDays", daysJson(InsightReport::perDay(*added, *chosen))},
                            {"visits", daysJson(InsightReport::perDay(*visits, *chosen))},
                            {"surveys", surveysJson(InsightReport::surveys(*surveys))},
                            {"devices", std::move(devices)}});
}

HttpReply InsightApi::chart(std::string_view which, std::string_view from, std::string_view to)
{
    auto chosen = period(from, to);
    if (!chosen)
        return periodRefused(chosen.error());
    // Starts as an empty success, so both branches can assign to it and share the error check
    // below.
    platform::Result<std::vector<UserStore::DayCount>> counts = std::vector<UserStore::DayCount>{};
    std::string title;
    if (which == "ingredients") {
        counts = m_parts.users.ingredientAddedByDay(chosen->firstText(), chosen->lastText());
        title = "Ingredients added to shopping lists";
    } else if (which == "visits") {
        counts = m_parts.users.storeVisitsByDay(chosen->firstText(), chosen->lastText());
        title = "Visits to the store";
    } else {
        // Reached after the period check, so an unknown chart with a bad period answers 422 rather
        // than 404.
        return jsonAnswer(404, {{"error", "No such chart."}});
    }
    if (!counts)
        return storeFailure(counts.error());
    // Left unescaped here because DayBarChart::svg() escapes the title itself; doing it twice
    // would show the entities as text.
    title += ", " + chosen->firstText() + " to " + chosen->lastText();
    return HttpReply::bytes("image/svg+xml",
                            DayBarChart::svg(title, InsightReport::perDay(*counts, *chosen), m_parts.chartSize));
}

HttpReply InsightApi::csv(std::string_view which, std::string_view from, std::string_view to)
{
    auto chosen = period(from, to);
    if (!chosen)
        return periodRefused(chosen.error());
    const std::string first = chosen->firstText();
    const std::string last = chosen->lastText();
    // Each branch below either fills this or returns, so it holds a table when the reply is built.
    std::optional<CsvTable> table;
    if (which == "ingredients") {
        auto counts = m_parts.users.ingredientAddedByDay(first, last);
        if (!counts)
            return storeFailure(counts.error());
        // Works on the rows as read, by ingredient, while visits are first laid out over the
        // period by perDay().
        table = InsightReport::ingredientsCsv(*counts);
    } else if (which == "visits") {
        auto counts = m_parts.users.storeVisitsByDay(first, last);
        if (!counts)
            return storeFailure(counts.error());
        table = InsightReport::daysCsv(InsightReport::perDay(*counts, *chosen), "visits");
    } else if (which == "surveys") {
        auto answers = m_parts.users.surveys(first, last);
        if (!answers)
            return storeFailure(answers.error());
        table = InsightReport::surveysCsv(*answers);
    } else if (which == "devices") {
        // The period does not narrow this table, yet it must still be valid, as its dates go into
        // the file name.
        auto perTopic = m_parts.push.devicesPerTopic();
        if (!perTopic)
            return storeFailure(perTopic.error());
        table = InsightReport::devicesCsv(*perTopic);
    } else {
        return jsonAnswer(404, {{"error", "No such table."}});
    }
    // By now which is one of the four words compared above, and first and last were written by
    // InsightPeriod. Visits for the first week of March 2024 are saved as
    // brazzly-visits-2024-03-01-to-2024-03-07.csv.
    HttpReply reply = HttpReply::bytes("text/csv; charset=utf-8", table->text());
    // The name is made of our own words and checked dates only.
    reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"brazzly-" + std::string(which) + "-" +
                                                          first + "-to-" + last + ".csv\"");
    return reply;
}

} // namespace server::console
