#pragma once
// What a route answers: the HTTP layer's answer, which it writes unchanged.

#include "server/http/HttpAnswer.h"

namespace server {

using HttpReply = http::HttpAnswer;

} // namespace server
