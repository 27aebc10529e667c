/*
 * Connects the insight figures, charts and CSV tables to the console: mount() registers three
 * kinds whose handlers take the period from the query and pass it on to InsightApi as plain text.
 */
#include "server/console/InsightSection.h"

#include "server/FormFields.h"

namespace server::console {

namespace {

struct Range {
    std::string from;
    std::string to;
};

Range rangeOf(const http::HttpRequest& request)
{
    auto fields = FormFields::parse(request.query);
    if (!fields)
        return {"?", "?"}; // refused as a period, never read as none
    return {fields->text("from"), fields->text("to")};
}

} // namespace

// The clock holds the console by reference, so the console must outlive this section.
InsightSection::InsightSection(ConsoleService& console, Parts parts)
    : m_console(console),
      m_api({.users = parts.users,
             .push = parts.push,
             .clock = [&console] { return console.now(); },
             .limits = parts.limits})
{
}

// The handlers capture this, so the section must stay alive and at the same address for as long as
// the console can call them.
void InsightSection::mount()
{
    ConsoleKind figures;
    figures.list = [this](const ConsoleCall& call) {
        const Range range = rangeOf(call.request);
        return m_api.figures(range.from, range.to);
    };
    m_console.add("insight", std::move(figures));
    ConsoleKind charts;
    charts.get = [this](const ConsoleCall& call) {
        const Range range = rangeOf(call.request);
        // The id of the call selects which chart to draw, not a stored record.
        return m_api.chart(call.id, range.from, range.to);
    };
    m_console.add("insight-charts", std::move(charts));
    ConsoleKind tables;
    tables.get = [this](const ConsoleCall& call) {
        const Range range = rangeOf(call.request);
        return m_api.csv(call.id, range.from, range.to);
    };
    m_console.add("insight-csv", std::move(tables));
}

} // namespace server::console
