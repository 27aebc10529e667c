// Cost of one frame of the runtime with 2,000 components, each with a
// per-frame step and a step sequence on it. Time per iteration is the time
// of one frame.

#include "platform/runtime/Component.h"
#include "platform/runtime/OperationTable.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Sequence.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace platform;

constexpr int componentCount = 2000;

enum class Waiting { EveryFrame, LongWait };

// Each frame: a per-frame step; its sequence resumes after one frame and
// schedules a named call that runs in the same frame's named-call step.
class Ticker : public Component {
public:
    explicit Ticker(Waiting waiting) : m_waiting(waiting) {}

    void start() override { startSequence(m_waiting == Waiting::EveryFrame ? tickEachFrame() : waitLong()); }
    void update(double deltaTime) override { m_elapsed += deltaTime; }

    bool runOperation(std::string_view name) override
    {
        static const OperationTable<Ticker> table{{"tick", &Ticker::tick}};
        return table.run(*this, name);
    }

    long ticks() const { return m_ticks; }

private:
    void tick() { ++m_ticks; }

    Sequence tickEachFrame()
    {
        while (true) {
            co_await nextFrame();
            invoke("tick", 0.0);
        }
    }

    Sequence waitLong()
    {
        co_await seconds(1e9);
    }

    Waiting m_waiting;
    double m_elapsed = 0.0;
    long m_ticks = 0;
};

std::vector<std::unique_ptr<Ticker>> makeTickers(Waiting waiting)
{
    std::vector<std::unique_ptr<Ticker>> tickers;
    tickers.reserve(componentCount);
    for (int i = 0; i < componentCount; ++i)
        tickers.push_back(std::make_unique<Ticker>(waiting));
    return tickers;
}

// Steady state: 2,000 per-frame steps, 2,000 sequences resuming and 2,000
// named calls per frame.
void BM_FrameWithEverySequenceResuming(benchmark::State& state)
{
    Runtime runtime;
    auto tickers = makeTickers(Waiting::EveryFrame);
    runtime.frame(1.0 / 60.0); // start steps
    for (auto _ : state)
        runtime.frame(1.0 / 60.0);
    state.counters["sequences"] = static_cast<double>(runtime.runningSequenceCount());
    state.counters["ticks/component"] = static_cast<double>(tickers.front()->ticks());
}
BENCHMARK(BM_FrameWithEverySequenceResuming);

// Steady state: 2,000 per-frame steps, 2,000 sequences whose wait is not
// over, no named calls.
void BM_FrameWithSequencesStillWaiting(benchmark::State& state)
{
    Runtime runtime;
    auto tickers = makeTickers(Waiting::LongWait);
    runtime.frame(1.0 / 60.0);
    for (auto _ : state)
        runtime.frame(1.0 / 60.0);
    state.counters["sequences"] = static_cast<double>(runtime.runningSequenceCount());
}
BENCHMARK(BM_FrameWithSequencesStillWaiting);

// The first frame of a fresh screen of 2,000 components: 2,000 start steps,
// each starting a sequence. Making and freeing the components is not timed.
void BM_FirstFrameWithStartSteps(benchmark::State& state)
{
    Runtime runtime;
    for (auto _ : state) {
        state.PauseTiming();
        auto tickers = makeTickers(Waiting::EveryFrame);
        state.ResumeTiming();
        runtime.frame(1.0 / 60.0);
        state.PauseTiming();
        tickers.clear();
        runtime.frame(1.0 / 60.0); // tidies the freed components away
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrameWithStartSteps);

} // namespace
