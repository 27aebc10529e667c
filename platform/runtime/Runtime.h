#pragma once
// The frame loop. Everything the app does runs on one thread, inside
// Runtime::frame(dt); the window mode, the headless driver and tests all call
// it, tests with a fixed frame time so behaviour is deterministic.
//
// One frame, in this order:
//   1. deliver what was queued since the last frame, in arrival order: input
//      events (to the scene's input handler), focus changes (the device's
//      focus flag, then onFocusChanged on every active component) and work
//      posted with post(); key state for keyWentDown() is set here;
//   2. start steps of components made since the last frame (those whose host
//      is inactive wait until it is active);
//   3. per-frame steps, update(dt), of every started, active component;
//   4. pollers, then sequences whose wait is over (a frame, seconds of the
//      clock, a condition or a WaitFor, work done on the worker pool);
//   5. named calls that are due;
//   6. the layout pass, when the scene installed one;
//   7. the render pass, when a renderer is attached;
//   8. sequences waiting for the end of the frame;
//   9. pollers of the frame's end, after a screen load asked for in the
//      frame (the HTTP client puts on the wire what was sent during the
//      frame, so its answer can come at the next frame's step 4).
// A screen load asked for with loadScreen() is carried out after step 8, or
// before step 1 when it was asked for between frames.
//
// The clock moves at the start of the frame, before step 1.
//
// Every frame is timed (see FrameTiming.h): a few reads of a monotonic
// clock, and a frame observer, when set, is told the figures after the
// frame's work is done.
//
// Components made or destroyed while a step walks the component list are
// safe: new ones start in the next frame, destroyed ones are skipped, and
// the list is tidied between frames.

#include "platform/runtime/Clock.h"
#include "platform/runtime/Device.h"
#include "platform/runtime/FrameTiming.h"
#include "platform/runtime/InputEvent.h"
#include "platform/runtime/Key.h"
#include "platform/runtime/NamedCalls.h"
#include "platform/runtime/PollerHandle.h"
#include "platform/runtime/SequenceRunner.h"
#include "platform/runtime/WorkerPool.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Component;
class PollerList;

class Runtime {
public:
    // There is one runtime at a time; making a second one while the first
    // lives is a programmer mistake and stops the program.
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The live runtime, or null when there is none.
    static Runtime* current();

    // Runs one frame of `deltaTime` seconds. Not re-entrant.
    void frame(double deltaTime);

    Clock& clock() { return m_clock; }
    const Clock& clock() const { return m_clock; }
    Device& device() { return m_device; }
    const Device& device() const { return m_device; }

    // --- Step 1: input and posted work -----------------------------------
    // All three are safe to call from any thread. What is queued while step
    // 1 runs is delivered in the next frame.
    void queueInput(InputEvent event);
    void queueFocusChange(bool hasFocus);
    // Runs `work` on the main thread in step 1 of the next frame. Clients
    // on other threads (HTTP, accounts, push) hand their completions over
    // this way; deep links and push messages arrive this way too.
    void post(std::function<void()> work);

    // The scene installs this; it receives every input event in step 1.
    void setInputHandler(std::function<void(const InputEvent&)> handler);

    // Key state of the current frame: went down / went up in this frame's
    // step 1, or is held down.
    bool keyWentDown(Key key) const;
    bool keyWentUp(Key key) const;
    bool keyIsDown(Key key) const;

    // --- Step 4: pollers ------------------------------------------------
    [[nodiscard]] PollerHandle addPoller(std::function<void()> poll);

    // --- Step 9: pollers of the frame's end -------------------------------
    [[nodiscard]] PollerHandle addFrameEndPoller(std::function<void()> poll);

    // --- Step 5: named calls (see NamedCalls.h) ---------------------------
    void invoke(Component& target, std::string name, double delaySeconds);
    void cancelInvoke(const Component& target);
    void cancelInvoke(const Component& target, std::string_view name);
    bool isInvoking(const Component& target, std::string_view name) const;

    // --- Steps 6 and 7: hooks of the scene and the renderer ----------------
    // An empty function removes the hook.
    void setLayoutPass(std::function<void()> layout);
    void setRenderPass(std::function<void()> render);
    bool hasRenderPass() const { return static_cast<bool>(m_renderPass); }

    // --- Frame timing -----------------------------------------------------
    // The figures of the frame that ran last (all zero before the first).
    const FrameTiming& lastFrameTiming() const { return m_lastFrameTiming; }
    // Called at the very end of every frame, outside the timed work; an
    // empty function removes it.
    void setFrameObserver(std::function<void(const FrameTiming&)> observer);
    // Tests swap the monotonic clock the timing reads.
    void setFrameTimeSource(FrameTimeSource source) { m_frameTimeSource = source ? source : monotonicNow; }

    // --- Screens ----------------------------------------------------------
    // The scene installs the loader: given a build index it destroys the
    // current screen's objects (except those marked to survive) and builds
    // the new screen. loadScreen only asks; the loader runs at a safe point
    // (see above). A second request before that replaces the first.
    void setScreenLoader(std::function<void(int buildIndex)> loader);
    void loadScreen(int buildIndex);
    // Build index of the screen last loaded; -1 before the first load.
    int currentScreen() const { return m_currentScreen; }
    bool isScreenLoadPending() const { return m_pendingScreen >= 0; }

    // --- Sequences --------------------------------------------------------
    // Same as owner.startSequence(sequence).
    void startSequence(Component& owner, Sequence sequence);
    SequenceRunner& sequences() { return m_sequences; }

    // --- Work off the main thread (Work.h) -------------------------------------
    WorkerPool& workers() { return m_workers; }
    // When set, step 4 first waits until the pool has nothing left to do,
    // so work started before step 4 is always done in that frame's step 4
    // and work started later in the next frame's. Tests set it; the app
    // never waits for its workers.
    void setWaitForWorkEachFrame(bool wait) { m_waitForWork = wait; }

    // Counts, for tests and benchmarks.
    std::size_t componentCount() const;
    std::size_t runningSequenceCount() const { return m_sequences.runningCount(); }
    std::size_t pendingInvokeCount() const { return m_namedCalls.pendingCount(); }

private:
    friend class Component;

    struct FocusChange {
        bool hasFocus = true;
    };
    using Queued = std::variant<InputEvent, FocusChange, std::function<void()>>;

    void registerComponent(Component& component);
    void forgetComponent(Component& component);
    void compactComponents();
    void addStartCandidate(Component& component);
    void tidyUpdating();
    void compactWaitingToStart();

    void deliverQueued();
    void deliver(InputEvent& event);
    void deliverFocus(bool hasFocus);
    void runStartSteps();
    void runUpdateSteps(double deltaTime);
    void carryOutScreenLoad();

    // Made first and gone last: jobs hold only their own state.
    WorkerPool m_workers;
    bool m_waitForWork = false;
    Clock m_clock;
    Device m_device;
    SequenceRunner m_sequences{m_clock};
    NamedCalls m_namedCalls{m_clock};
    std::shared_ptr<PollerList> m_pollers;
    std::shared_ptr<PollerList> m_frameEndPollers;

    // Every registered component in creation order; null where one was
    // freed during a walk, until compactComponents() runs between frames.
    std::vector<Component*> m_components;
    bool m_componentsHaveGaps = false;
    // The components that may be ready for their start step: those made, and
    // those whose host became active, since step 2 last looked (null where
    // one went). A frame looks only at these, not at the thousands that
    // started long ago or wait in hidden panels.
    std::vector<Component*> m_waitingToStart;
    std::uint64_t m_nextSerial = 0;
    // The started components whose class may have a per-frame step (all
    // until their first update() shows it is the empty default), in
    // creation order once tidied; null where one went.
    std::vector<Component*> m_updating;
    bool m_updatingNeedsTidying = false;
    bool m_inFrame = false;

    mutable std::mutex m_queueMutex;
    std::vector<Queued> m_queue;

    std::function<void(const InputEvent&)> m_inputHandler;
    std::function<void()> m_layoutPass;
    std::function<void()> m_renderPass;
    std::function<void(int)> m_screenLoader;
    std::function<void(const FrameTiming&)> m_frameObserver;
    FrameTimeSource m_frameTimeSource = monotonicNow;
    FrameTiming m_lastFrameTiming;
    int m_currentScreen = -1;
    int m_pendingScreen = -1;

    static constexpr std::size_t keyCount = static_cast<std::size_t>(Key::Count);
    std::array<bool, keyCount> m_keyDown{};
    std::array<bool, keyCount> m_keyWentDown{};
    std::array<bool, keyCount> m_keyWentUp{};
};

} // namespace platform
