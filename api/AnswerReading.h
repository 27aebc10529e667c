#pragma once
// An answer's text read into its record, awaited in a step sequence:
//
//     auto reading = readAnswer<recipeRows>(std::move(result.text));
//     platform::Result<recipeRows> rows = co_await reading;
//
// A short answer is read at once (the sequence goes straight on); a long one
// (a list of hundreds of recipes takes milliseconds to read) on the worker
// pool, and the sequence goes on in a later frame, as after any work done.

#include "platform/base/Result.h"
#include "platform/json/JsonRecord.h"
#include "platform/runtime/Work.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace brazzly {

// Answers of this many bytes and more are read off the frame thread.
inline constexpr std::size_t answerReadOnWorkersFrom = 32 * 1024;

template <class Record>
class [[nodiscard]] AnswerReading {
public:
    explicit AnswerReading(std::string text)
    {
        if (text.size() < answerReadOnWorkersFrom)
            m_now.emplace(platform::readRecord<Record>(text));
        else
            m_later.emplace(platform::runOnWorker(
                [text = std::move(text)] { return platform::readRecord<Record>(text); }));
    }

    bool await_ready() const noexcept { return m_now.has_value(); }
    void await_suspend(platform::detail::SequenceHandle waiting) { m_later->await_suspend(waiting); }
    platform::Result<Record> await_resume() { return m_now ? std::move(*m_now) : m_later->await_resume(); }

private:
    std::optional<platform::Result<Record>> m_now;
    std::optional<platform::WorkDone<platform::Result<Record>>> m_later;
};

template <class Record>
AnswerReading<Record> readAnswer(std::string text)
{
    return AnswerReading<Record>(std::move(text));
}

} // namespace brazzly
