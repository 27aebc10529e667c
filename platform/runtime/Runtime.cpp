// The frame loop. Sections: making and ending the runtime, the frame itself,
// step 1 (queued input and work), steps 2 and 3 (component steps), hooks,
// named calls, screens, and the component list.

#include "platform/runtime/Runtime.h"

#include "platform/runtime/Component.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/PollerList.h"
#include "platform/runtime/UsageError.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace platform {

namespace {

// Set at the end of the constructor and cleared as the last act of the destructor, so it is
// non-null just while a runtime can be used.
Runtime* s_current = nullptr;

// Runs one step of user code; an exception it throws is logged and goes no
// further, so one faulty component cannot stop the loop or its neighbours.
template <class Step>
void runGuarded(std::string_view what, Step&& step)
{
    // A throw ends this step only: what the step changed before it stays changed, and the step is
    // not retried. The second handler is for thrown values that do not derive from std::exception.
    try {
        step();
    } catch (const std::exception& error) {
        debugLog("runtime: " + std::string(what) + " threw: " + error.what());
    } catch (...) {
        debugLog("runtime: " + std::string(what) + " threw");
    }
}

// Turns a key into its slot in the key state arrays. PageDown gives 13, the last slot; Key::Count
// (14) or a value outside the enum falls back to slot 0, shared with Key::Unknown, so the arrays
// are never indexed past their end.
std::size_t keyIndex(Key key)
{
    auto index = static_cast<std::size_t>(key);
    return index < static_cast<std::size_t>(Key::Count) ? index : 0;
}

} // namespace

// --- Making and ending the runtime -------------------------------------------

Runtime::Runtime() : m_pollers(std::make_shared<PollerList>()), m_frameEndPollers(std::make_shared<PollerList>())
{
    if (s_current)
        usageError("a Runtime already exists; destroy it before making another (tests: one Runtime per test, "
                   "made before its components)");
    s_current = this;
}

Runtime::~Runtime()
{
    // Sequences first: their frames' locals may still reach components.
    m_sequences.stopEverything();
    // The runtime does not own its components. Those that outlive it are detached here, so none
    // keeps a pointer to it or a slot in lists that are about to be emptied.
    for (Component* component : m_components) {
        if (component) {
            component->m_runtime = nullptr;
            component->m_slot = Component::noSlot;
            component->m_startSlot = Component::noSlot;
            component->m_updateSlot = Component::noSlot;
        }
    }
    m_components.clear();
    m_waitingToStart.clear();
    m_updating.clear();
    // Cleared last, so code that runs while the sequences are being stopped can still find the
    // runtime through current().
    s_current = nullptr;
}

Runtime* Runtime::current()
{
    return s_current;
}

// --- The frame ---------------------------------------------------------------

void Runtime::frame(double deltaTime)
{
    if (m_inFrame)
        usageError("Runtime::frame was called from inside a frame; only the main loop (or a test) calls it");
    m_inFrame = true;
    // Read before the screen load, so a load asked for between frames counts towards this frame's
    // steps.
    const std::chrono::nanoseconds started = m_frameTimeSource();

    // Loading comes before compacting so that the gaps left by the old screen are closed at once.
    // Components the loader makes are registered before step 2 and can start in this same frame.
    carryOutScreenLoad(); // one asked for between frames
    compactComponents();
    m_clock.advance(deltaTime);

    deliverQueued();                           // 1
    runStartSteps();                           // 2
    runUpdateSteps(deltaTime);                 // 3
    m_pollers->pollAll();                      // 4
    if (m_waitForWork)
        m_workers.waitUntilIdle();
    // Runs after the pollers, so a sequence whose condition a poller has just met resumes in this
    // frame instead of the next.
    m_sequences.resumeReady();
    m_namedCalls.runDue();                     // 5
    const std::chrono::nanoseconds layoutStarted = m_frameTimeSource();
    if (m_layoutPass)                          // 6
        runGuarded("the layout pass", m_layoutPass);
    const std::chrono::nanoseconds renderStarted = m_frameTimeSource();
    if (m_renderPass)                          // 7
        runGuarded("the render pass", m_renderPass);
    const std::chrono::nanoseconds renderEnded = m_frameTimeSource();
    m_sequences.resumeEndOfFrame();            // 8

    // No walk over the component lists is in progress here, so the loader can destroy and create
    // components freely and the lists can be compacted right after it.
    carryOutScreenLoad();
    compactComponents();
    m_frameEndPollers->pollAll();              // 9
    m_sequences.sweep();
    const std::chrono::nanoseconds ended = m_frameTimeSource();

    FrameTiming& timing = m_lastFrameTiming;
    ++timing.frame;
    timing.layout = renderStarted - layoutStarted;
    timing.render = renderEnded - renderStarted;
    timing.total = ended - started;
    // Taken as the remainder, so it also covers step 8, both screen loads and the frame-end
    // pollers. With a total of 10 ms, layout 2 ms and render 5 ms, steps is 3 ms.
    timing.steps = timing.total - timing.layout - timing.render;
    // Cleared before the observer is called, which therefore runs with the frame over and its
    // figures already stored in m_lastFrameTiming.
    m_inFrame = false;
    if (m_frameObserver)
        runGuarded("the frame observer", [&] { m_frameObserver(timing); });
}

// --- Step 1: queued input and posted work ---------------------------------------

void Runtime::queueInput(InputEvent event)
{
    std::lock_guard lock(m_queueMutex);
    m_queue.emplace_back(std::move(event));
}

void Runtime::queueFocusChange(bool hasFocus)
{
    std::lock_guard lock(m_queueMutex);
    m_queue.emplace_back(FocusChange{hasFocus});
}

void Runtime::post(std::function<void()> work)
{
    // An empty function is dropped here; calling it in step 1 would throw std::bad_function_call.
    if (!work)
        return;
    std::lock_guard lock(m_queueMutex);
    m_queue.emplace_back(std::move(work));
}

void Runtime::setInputHandler(std::function<void(const InputEvent&)> handler)
{
    m_inputHandler = std::move(handler);
}

bool Runtime::keyWentDown(Key key) const
{
    return m_keyWentDown[keyIndex(key)];
}

bool Runtime::keyWentUp(Key key) const
{
    return m_keyWentUp[keyIndex(key)];
}

bool Runtime::keyIsDown(Key key) const
{
    return m_keyDown[keyIndex(key)];
}

void Runtime::deliverQueued()
{
    // These two arrays hold for one frame: a flag set in step 1 stays readable until the next
    // frame's step 1. m_keyDown is not cleared, because a held key stays down until its KeyUp
    // arrives.
    m_keyWentDown.fill(false);
    m_keyWentUp.fill(false);

    std::vector<Queued> queued;
    {
        // The lock covers only the swap. Handlers run without it, so they can call post() or
        // queueInput() without deadlocking on this non-recursive mutex, and what they add lands in
        // the emptied m_queue for the next frame.
        std::lock_guard lock(m_queueMutex);
        queued.swap(m_queue);
    }
    for (Queued& item : queued) {
        if (auto* event = std::get_if<InputEvent>(&item))
            deliver(*event);
        else if (auto* focus = std::get_if<FocusChange>(&item))
            deliverFocus(focus->hasFocus);
        else if (auto* work = std::get_if<std::function<void()>>(&item))
            runGuarded("posted work", *work);
    }
}

void Runtime::deliver(InputEvent& event)
{
    // Key state changes before the handler runs, so the handler already sees it. When Return goes
    // down and up within one batch, keyWentDown and keyWentUp are both true for the frame while
    // keyIsDown ends up false.
    if (event.type == InputType::KeyDown) {
        std::size_t index = keyIndex(event.key);
        m_keyWentDown[index] = true;
        m_keyDown[index] = true;
    } else if (event.type == InputType::KeyUp) {
        std::size_t index = keyIndex(event.key);
        m_keyWentUp[index] = true;
        m_keyDown[index] = false;
    }
    if (m_inputHandler)
        runGuarded("the input handler", [&] { m_inputHandler(event); });
}

void Runtime::deliverFocus(bool hasFocus)
{
    m_device.setHasFocus(hasFocus);
    // The walk uses an index and a fixed count because a callback may create components, which can
    // reallocate the vector; those new ones are not told of this change. One freed by a callback
    // becomes null and is skipped.
    std::size_t count = m_components.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = m_components[i];
        if (component && component->isActive())
            runGuarded("onFocusChanged", [&] { component->onFocusChanged(hasFocus); });
    }
}

// --- Steps 2 and 3: component steps -------------------------------------------

void Runtime::runStartSteps()
{
    if (m_waitingToStart.empty())
        return;
    // In creation order. Components made (or shown) by a start step are past
    // `count` and start next frame.
    compactWaitingToStart();
    // A component shown again is appended behind younger ones: serial 5 listed before serial 2
    // becomes 2, 5. The comparison dereferences both pointers, so the nulls must be compacted away
    // first.
    std::sort(m_waitingToStart.begin(), m_waitingToStart.end(),
              [](const Component* a, const Component* b) { return a->m_serial < b->m_serial; });
    // Sorting moved the entries, and forgetComponent finds an entry by its recorded slot, so the
    // slots are written anew.
    for (std::size_t i = 0; i < m_waitingToStart.size(); ++i)
        m_waitingToStart[i]->m_startSlot = i;
    std::size_t count = m_waitingToStart.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = m_waitingToStart[i];
        if (!component)
            continue;
        // Taken off the list before anything else happens to it. With its slot reset,
        // addStartCandidate can list a hidden component again later.
        m_waitingToStart[i] = nullptr;
        component->m_startSlot = Component::noSlot;
        // One still hidden comes back when its host is shown.
        if (!component->isActive())
            continue;
        // Set before start() runs, so a start step that throws is not repeated; the component
        // still goes on to its per-frame steps.
        component->m_started = true;
        // Appending keeps creation order unless the last entry is younger, as when serial 3
        // follows serial 7; then step 3 sorts first. A null last entry needs no test, since
        // blanking a slot sets the flag itself.
        if (!m_updating.empty() && m_updating.back() && m_updating.back()->m_serial > component->m_serial)
            m_updatingNeedsTidying = true;
        // Listed before start() is called, so a component freed by its own start step is found
        // through this slot and blanked. Its first update() comes in step 3 of the same frame.
        component->m_updateSlot = m_updating.size();
        m_updating.push_back(component);
        runGuarded("a start step", [&] { component->start(); });
    }
    compactWaitingToStart();
}

void Runtime::runUpdateSteps(double deltaTime)
{
    tidyUpdating();
    std::size_t count = m_updating.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = m_updating[i];
        if (!component || !component->isActive())
            continue;
        runGuarded("a per-frame step", [&] { component->update(deltaTime); });
        // The default step: never called again. (A freed component's slot
        // is null by now.)
        if (m_updating[i] == component && component->m_updateIsEmpty) {
            // Blanked instead of erased, because erasing would shift the entries this walk has yet
            // to reach. The next tidyUpdating() closes the gap.
            m_updating[i] = nullptr;
            component->m_updateSlot = Component::noSlot;
            m_updatingNeedsTidying = true;
        }
    }
}

void Runtime::tidyUpdating()
{
    if (!m_updatingNeedsTidying)
        return;
    m_updatingNeedsTidying = false;
    // Nulls go before the sort, which dereferences every entry, and the slots are renumbered last,
    // once the order is final.
    m_updating.erase(std::remove(m_updating.begin(), m_updating.end(), nullptr), m_updating.end());
    std::sort(m_updating.begin(), m_updating.end(),
              [](const Component* a, const Component* b) { return a->m_serial < b->m_serial; });
    for (std::size_t i = 0; i < m_updating.size(); ++i)
        m_updating[i]->m_updateSlot = i;
}

// --- Hooks ---------------------------------------------------------------------

PollerHandle Runtime::addPoller(std::function<void()> poll)
{
    // The caller must keep the returned handle: its destructor removes the poller, so a discarded
    // handle means the function is never polled.
    return m_pollers->add(std::move(poll));
}

PollerHandle Runtime::addFrameEndPoller(std::function<void()> poll)
{
    return m_frameEndPollers->add(std::move(poll));
}

void Runtime::setLayoutPass(std::function<void()> layout)
{
    m_layoutPass = std::move(layout);
}

void Runtime::setRenderPass(std::function<void()> render)
{
    m_renderPass = std::move(render);
}

void Runtime::setFrameObserver(std::function<void(const FrameTiming&)> observer)
{
    m_frameObserver = std::move(observer);
}

// --- Named calls and sequences ----------------------------------------------------

void Runtime::invoke(Component& target, std::string name, double delaySeconds)
{
    m_namedCalls.schedule(target, std::move(name), delaySeconds);
}

void Runtime::cancelInvoke(const Component& target)
{
    m_namedCalls.cancel(target);
}

void Runtime::cancelInvoke(const Component& target, std::string_view name)
{
    m_namedCalls.cancel(target, name);
}

bool Runtime::isInvoking(const Component& target, std::string_view name) const
{
    return m_namedCalls.isPending(target, name);
}

void Runtime::startSequence(Component& owner, Sequence sequence)
{
    owner.startSequence(std::move(sequence));
}

// --- Screens ---------------------------------------------------------------------

void Runtime::setScreenLoader(std::function<void(int)> loader)
{
    m_screenLoader = std::move(loader);
}

void Runtime::loadScreen(int buildIndex)
{
    // Negative values are refused because m_pendingScreen uses them for "nothing asked for". An
    // earlier valid request stays pending; an index that is too high is left to the loader.
    if (buildIndex < 0) {
        debugLog("runtime: screen " + std::to_string(buildIndex) + " does not exist; nothing loaded");
        return;
    }
    m_pendingScreen = buildIndex;
}

void Runtime::carryOutScreenLoad()
{
    if (m_pendingScreen < 0)
        return;
    // The request is cleared before the loader runs, so a loadScreen() call made by the loader is
    // kept for the next safe point. The loader also sees the new index in currentScreen(), which
    // stays even if it throws.
    int index = std::exchange(m_pendingScreen, -1);
    m_currentScreen = index;
    if (!m_screenLoader) {
        debugLog("runtime: screen " + std::to_string(index) + " asked for, but no screen loader is installed");
        return;
    }
    runGuarded("the screen loader", [&] { m_screenLoader(index); });
}

// --- The component list --------------------------------------------------------------

void Runtime::registerComponent(Component& component)
{
    component.m_runtime = this;
    component.m_slot = m_components.size();
    m_components.push_back(&component);
    // Serials are not reused and never change, while slots move when the lists are compacted, so
    // creation order is judged by serial.
    component.m_serial = m_nextSerial++;
    addStartCandidate(component);
}

// Uses the recorded slots instead of searching the lists, and blanks an entry only if it really
// points at this component. The start list needs no flag, since step 2 compacts it whenever it is
// not empty.
void Runtime::forgetComponent(Component& component)
{
    // Only blank the slots: a step may be walking the lists right now.
    if (component.m_slot < m_components.size() && m_components[component.m_slot] == &component) {
        m_components[component.m_slot] = nullptr;
        m_componentsHaveGaps = true;
    }
    component.m_slot = Component::noSlot;
    if (component.m_startSlot < m_waitingToStart.size() && m_waitingToStart[component.m_startSlot] == &component)
        m_waitingToStart[component.m_startSlot] = nullptr;
    component.m_startSlot = Component::noSlot;
    if (component.m_updateSlot < m_updating.size() && m_updating[component.m_updateSlot] == &component) {
        m_updating[component.m_updateSlot] = nullptr;
        m_updatingNeedsTidying = true;
    }
    component.m_updateSlot = Component::noSlot;
}

void Runtime::addStartCandidate(Component& component)
{
    // A component already waiting is not listed twice; a second entry would run its start step
    // twice.
    if (component.m_startSlot != Component::noSlot)
        return;
    component.m_startSlot = m_waitingToStart.size();
    m_waitingToStart.push_back(&component);
}

void Runtime::compactWaitingToStart()
{
    // Compacts in place: `kept` never overtakes the entry being read, so nothing unread is
    // overwritten. A, null, B becomes A, B with slots 0 and 1.
    std::size_t kept = 0;
    for (Component* component : m_waitingToStart) {
        if (!component)
            continue;
        component->m_startSlot = kept;
        m_waitingToStart[kept++] = component;
    }
    m_waitingToStart.resize(kept);
}

void Runtime::compactComponents()
{
    // The flag spares frames in which nothing was freed a pass over the whole list. Call this only
    // between walks, as it moves entries; their relative order is kept.
    if (!m_componentsHaveGaps)
        return;
    m_componentsHaveGaps = false;
    std::size_t kept = 0;
    for (Component* component : m_components) {
        // Destroyed components stay listed (the walks skip them) until
        // freed, so the runtime can still detach them when it goes first.
        if (!component)
            continue;
        component->m_slot = kept;
        m_components[kept++] = component;
    }
    m_components.resize(kept);
}

std::size_t Runtime::componentCount() const
{
    return static_cast<std::size_t>(std::count_if(m_components.begin(), m_components.end(),
                                                  [](const Component* c) { return c && !c->isDestroyed(); }));
}

} // namespace platform
