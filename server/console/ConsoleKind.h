#pragma once
// The handlers of one kind of record under /console/api/<kind>:
//   GET    <kind>       list      POST   <kind>       create
//   GET    <kind>/<id>  get       PUT    <kind>/<id>  update
//   DELETE <kind>/<id>  remove
// A handler left empty answers 405. Every handler runs after the session
// (and, for a change, the CSRF token) was checked, on a worker thread.

#include "server/console/ConsoleCall.h"
#include "server/http/HttpAnswer.h"

#include <functional>

namespace server::console {

struct ConsoleKind {
    using Handler = std::function<http::HttpAnswer(const ConsoleCall&)>;
    Handler list;
    Handler get;
    Handler create;
    Handler update;
    Handler remove;
};

} // namespace server::console
