#pragma once
// The insight page's figures, made from what the stores answer: the
// ingredients put on shopping lists and the store visits over a period
// (one bar per day, days without a count drawn as 0), what the surveys
// say, and the devices of each push topic. Each table also goes out as CSV.

#include "server/api/UserStore.h"
#include "server/console/CsvTable.h"
#include "server/console/DayBarChart.h"
#include "server/console/InsightPeriod.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace server::console {

class InsightReport {
public:
    struct IngredientTotal {
        int item = 0;
        std::string name;
        std::int64_t added = 0;
    };

    // One rating of the survey: how many answers gave it each number of
    // stars (0: not rated) and the average of those that rated it.
    struct Aspect {
        std::string name;
        std::array<std::int64_t, 6> stars{};
        double average = 0;
        std::int64_t rated = 0;
    };

    struct SurveySummary {
        std::int64_t answers = 0;
        // Saved before saves were dated, so in every period.
        std::int64_t undated = 0;
        std::vector<Aspect> aspects;
        // Non-empty comments, with their user's id.
        std::vector<std::pair<std::string, std::string>> comments;
    };

    // The period's totals per ingredient, most added first (then by name).
    static std::vector<IngredientTotal> ingredientTotals(const std::vector<UserStore::DayCount>& counts);
    // One entry per day of the period, in order, with the day's total.
    static std::vector<DayBarChart::Day> perDay(const std::vector<UserStore::DayCount>& counts,
                                                const InsightPeriod& period);
    static SurveySummary surveys(const std::vector<UserStore::DatedSurvey>& saved);

    static CsvTable ingredientsCsv(const std::vector<UserStore::DayCount>& counts);
    static CsvTable daysCsv(const std::vector<DayBarChart::Day>& days, const std::string& countName);
    static CsvTable surveysCsv(const std::vector<UserStore::DatedSurvey>& saved);
    static CsvTable devicesCsv(const std::map<std::string, std::size_t>& devices);

    // The five ratings in the app's order, by their names on the wire.
    static const std::array<const char*, 5>& aspectNames();
};

} // namespace server::console
