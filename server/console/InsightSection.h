#pragma once
// The insight of the console's API, each over a period (?from=&to=,
// YYYY-MM-DD):
//   insight          list: every figure as JSON
//   insight-charts   get ingredients | visits: an SVG bar chart
//   insight-csv      get ingredients | visits | surveys | devices: a CSV download

#include "server/console/ConsoleService.h"
#include "server/console/InsightApi.h"

namespace server::console {

class InsightSection {
public:
    struct Parts {
        UserStore& users;
        push::PushService& push;
        InsightPeriod::Limits limits{};
    };

    InsightSection(ConsoleService& console, Parts parts);

    void mount();

private:
    ConsoleService& m_console;
    InsightApi m_api;
};

} // namespace server::console
