#pragma once
// One request and the way back to its connection. A handler may answer at
// once, hand the exchange to a worker that answers later from its own
// thread, or park it (a long-poll) with answerAfter(): the connection then
// waits without holding any thread, until somebody answers or the wait
// runs out.
//
// The first answer wins and later ones are dropped, so a message and a
// poll's deadline may race safely. An exchange that every holder lets go
// of unanswered answers 500, so a lost request never leaves its client
// hanging.

#include "server/http/HttpAnswer.h"
#include "server/http/HttpRequest.h"

#include <chrono>
#include <functional>
#include <memory>

namespace server::http {

// The connection's side of an exchange: the server's connections, or a
// test's stand-in.
class AnswerChannel {
public:
    virtual ~AnswerChannel() = default;
    // Writes the answer; `logNote` goes on the request's log line. Called
    // once per exchange, from any thread.
    virtual void send(SharedAnswer answer, std::string logNote) = 0;
    // Calls `due` on the connection's own thread after `wait`, unless
    // send() comes first.
    virtual void startTimer(std::chrono::milliseconds wait, std::function<void()> due) = 0;
    // Calls `gone` on the connection's own thread if the client goes away
    // before send(). Called before startTimer().
    virtual void whenGone(std::function<void()> gone) { (void)gone; }
};

class HttpExchange {
public:
    HttpExchange(std::shared_ptr<const HttpRequest> request, std::shared_ptr<AnswerChannel> channel);
    HttpExchange(HttpRequest request, std::shared_ptr<AnswerChannel> channel);

    const HttpRequest& request() const;

    // True when this answer is the one that goes out.
    bool answer(HttpAnswer answer) const;
    bool answer(SharedAnswer answer) const;
    // Parks the exchange: unless answer() comes within `wait`, `whenDue`
    // makes the answer then, on the connection's thread. A parked
    // connection still watches its client: when the client closes first,
    // `whenGone` (if any) runs on the connection's thread and no answer
    // goes out.
    void answerAfter(std::chrono::milliseconds wait, std::function<HttpAnswer()> whenDue,
                     std::function<void()> whenGone = nullptr) const;
    bool answered() const;
    // What the request log shows of the request besides its line, such as
    // the names of the form fields. Set before answering.
    void noteForLog(std::string note) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace server::http
