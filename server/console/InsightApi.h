#pragma once
// The console's insight routes, as plain handlers: every figure over a
// chosen period (`from`, `to`: YYYY-MM-DD; none: the last days up to today),
// the server-made SVG charts, and each table as a CSV download.
//
//   figures  -> {"period", "ingredients", "ingredientDays", "visits", "surveys", "devices"}
//   chart    ingredients | visits -> image/svg+xml
//   csv      ingredients | visits | surveys | devices -> text/csv, as a download
// (InsightSection puts them under /console/api/.)
// A period that is not two dates in order, or too long, answers 422.

#include "server/HttpReply.h"
#include "server/api/UserStore.h"
#include "server/console/DayBarChart.h"
#include "server/console/InsightPeriod.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace server::push {
class PushService;
}

namespace server::console {

class InsightApi {
public:
    struct Parts {
        UserStore& users;
        push::PushService& push;
        std::function<std::int64_t()> clock;
        InsightPeriod::Limits limits{};
        DayBarChart::Size chartSize{};
    };

    explicit InsightApi(Parts parts) : m_parts(std::move(parts)) {}

    HttpReply figures(std::string_view from, std::string_view to);
    HttpReply chart(std::string_view which, std::string_view from, std::string_view to);
    HttpReply csv(std::string_view which, std::string_view from, std::string_view to);

private:
    platform::Result<InsightPeriod> period(std::string_view from, std::string_view to) const;
    HttpReply storeFailure(const platform::Error& error) const;

    Parts m_parts;
};

} // namespace server::console
