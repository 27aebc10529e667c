#pragma once
// An answer's text read into its record, awaited in a step sequence:
//
//     auto reading = readAnswer<recipeRows>(answerOrder, std::move(result.text));
//     platform::Result<recipeRows> rows = co_await reading;
//
// A short answer is read at once; a long one (a list of hundreds of recipes
// takes milliseconds to read) on the worker pool, and the sequence goes on
// in a later frame, as after any work done. Either way it goes on only
// after every answer that arrived before it (its turn in `order`), so
// answers are applied in the order they came whatever their sizes. Apply
// the record before the sequence's next co_await: the turn ends when the
// co_await gives the record back.

#include "api/AnswerOrder.h"
#include "platform/base/Result.h"
#include "platform/json/JsonRecord.h"
#include "platform/runtime/Work.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace brazzly {

// Answers of this many bytes and more are read off the frame thread.
inline constexpr std::size_t answerReadOnWorkersFrom = 32 * 1024;

template <class Record>
class [[nodiscard]] AnswerReading {
public:
    AnswerReading(AnswerOrder& order, std::string text) : m_turn(order.take())
    {
        if (text.size() < answerReadOnWorkersFrom)
            m_now.emplace(platform::readRecord<Record>(text));
        else
            m_later.emplace(platform::runOnWorker(
                [text = std::move(text)] { return platform::readRecord<Record>(text); }));
    }
    // The wait below points at this object.
    AnswerReading(const AnswerReading&) = delete;
    AnswerReading& operator=(const AnswerReading&) = delete;

    bool await_ready() const { return isRead() && m_turn.isNext(); }
    void await_suspend(platform::detail::SequenceHandle waiting)
    {
        m_ready = [this] { return isRead() && m_turn.isNext(); };
        platform::detail::waitCondition(waiting, &m_ready);
    }
    platform::Result<Record> await_resume()
    {
        m_turn.end();
        return m_now ? std::move(*m_now) : m_later->await_resume();
    }

private:
    bool isRead() const { return m_now.has_value() || m_later->isFinished(); }

    AnswerOrder::Turn m_turn;
    std::optional<platform::Result<Record>> m_now;
    std::optional<platform::WorkDone<platform::Result<Record>>> m_later;
    std::function<bool()> m_ready;
};

template <class Record>
AnswerReading<Record> readAnswer(AnswerOrder& order, std::string text)
{
    return AnswerReading<Record>(order, std::move(text));
}

} // namespace brazzly
