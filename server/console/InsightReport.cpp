/*
 * Turns stored day counts, survey answers and device counts into the figures, bars and CSV tables
 * of the insight page. The functions are static and keep no state between calls, so the caller
 * reads the stores and passes the rows in. The five ratings are tied to their names by position
 * alone, which binds ratingsOf() to aspectNames().
 */
#include "server/console/InsightReport.h"

#include <algorithm>
#include <map>

namespace server::console {

namespace {

// The order must match aspectNames(): surveys() and surveysCsv() pair the two by index, so
// reordering one alone would put ratings under the wrong name.
std::array<int, 5> ratingsOf(const brazzly::surveyMap& answer)
{
    return {answer.recipes, answer.shoppinglist, answer.easeofuse, answer.layout, answer.price};
}

} // namespace

const std::array<const char*, 5>& InsightReport::aspectNames()
{
    static const std::array<const char*, 5> names = {"recipes", "shoppinglist", "easeofuse", "layout", "price"};
    return names;
}

std::vector<InsightReport::IngredientTotal> InsightReport::ingredientTotals(
    const std::vector<UserStore::DayCount>& counts)
{
    // Keyed by item id, so two ingredients that share a name stay apart.
    std::map<int, IngredientTotal> byItem;
    for (const UserStore::DayCount& count : counts) {
        IngredientTotal& total = byItem[count.item];
        total.item = count.item;
        // The first non-empty name of an item is kept: rows (7, "", 2) and (7, "Salt", 3) give
        // Salt with 5 added.
        if (total.name.empty())
            total.name = count.name;
        total.added += count.count;
    }
    std::vector<IngredientTotal> totals;
    for (auto& [item, total] : byItem)
        totals.push_back(std::move(total));
    // The map hands the totals over in id order, and the stable sort keeps that order where both
    // count and name are equal.
    std::stable_sort(totals.begin(), totals.end(), [](const IngredientTotal& a, const IngredientTotal& b) {
        return a.added != b.added ? a.added > b.added : a.name < b.name;
    });
    return totals;
}

std::vector<DayBarChart::Day> InsightReport::perDay(const std::vector<UserStore::DayCount>& counts,
                                                    const InsightPeriod& period)
{
    // Rows that share a day are summed first. A row whose day lies outside the period is never
    // looked up below and so drops out.
    std::map<std::string, std::int64_t> byDay;
    for (const UserStore::DayCount& count : counts)
        byDay[count.day] += count.count;
    std::vector<DayBarChart::Day> days;
    for (std::string& day : period.days()) {
        // The lookup must come before the move below, which gives the day's text away.
        auto found = byDay.find(day);
        days.push_back({std::move(day), found == byDay.end() ? 0 : found->second});
    }
    return days;
}

InsightReport::SurveySummary InsightReport::surveys(const std::vector<UserStore::DatedSurvey>& saved)
{
    SurveySummary summary;
    summary.answers = static_cast<std::int64_t>(saved.size());
    for (const char* name : aspectNames())
        summary.aspects.push_back({name, {}, 0, 0});
    std::array<std::int64_t, 5> starSums{};
    for (const UserStore::DatedSurvey& dated : saved) {
        const brazzly::surveyMap& answer = dated.answers;
        // An undated answer still counts in the ratings and comments below.
        if (dated.day.empty())
            ++summary.undated;
        const auto ratings = ratingsOf(answer);
        for (std::size_t i = 0; i < ratings.size(); ++i) {
            // Ratings come from the app's form; anything outside 0..5 is
            // counted as its nearest end.
            const int stars = std::clamp(ratings[i], 0, 5);
            // The clamp keeps this index within the six slots; slot 0 collects the answers without
            // a rating.
            ++summary.aspects[i].stars[std::size_t(stars)];
            if (stars > 0) {
                ++summary.aspects[i].rated;
                starSums[i] += stars;
            }
        }
        if (!answer.comment.empty())
            summary.comments.emplace_back(answer.userid, answer.comment);
    }
    for (std::size_t i = 0; i < summary.aspects.size(); ++i) {
        Aspect& aspect = summary.aspects[i];
        // Ratings 4, 0 and 5 give a sum of 9 over 2 rated, so 4.5. With none rated the average is
        // 0, which avoids dividing by zero.
        aspect.average = aspect.rated ? double(starSums[i]) / double(aspect.rated) : 0;
    }
    return summary;
}

CsvTable InsightReport::ingredientsCsv(const std::vector<UserStore::DayCount>& counts)
{
    // Rows go out one by one as given, not summed per item as in ingredientTotals().
    CsvTable table({"day", "item", "ingredient", "added"});
    for (const UserStore::DayCount& count : counts)
        table.addRow({count.day, std::int64_t{count.item}, count.name, std::int64_t{count.count}});
    return table;
}

CsvTable InsightReport::daysCsv(const std::vector<DayBarChart::Day>& days, const std::string& countName)
{
    CsvTable table({"day", countName});
    for (const DayBarChart::Day& day : days)
        table.addRow({day.day, day.count});
    return table;
}

CsvTable InsightReport::surveysCsv(const std::vector<UserStore::DatedSurvey>& saved)
{
    std::vector<std::string> header = {"saved", "userid"};
    for (const char* name : aspectNames())
        header.emplace_back(name);
    header.emplace_back("comment");
    CsvTable table(std::move(header));
    for (const UserStore::DatedSurvey& dated : saved) {
        const brazzly::surveyMap& answer = dated.answers;
        std::vector<CsvTable::Cell> row = {dated.day, answer.userid};
        // Ratings are written as saved, without the clamp of surveys(): a 7 is written as 7 here
        // but counts as 5 stars there.
        for (int rating : ratingsOf(answer))
            row.emplace_back(std::int64_t{rating});
        row.emplace_back(answer.comment);
        table.addRow(std::move(row));
    }
    return table;
}

CsvTable InsightReport::devicesCsv(const std::map<std::string, std::size_t>& devices)
{
    CsvTable table({"topic", "devices"});
    for (const auto& [topic, count] : devices)
        table.addRow({topic, static_cast<std::int64_t>(count)});
    return table;
}

} // namespace server::console
