/*
 * Owns the tree of screen objects and connects it to the runtime, which calls in for layout, input
 * and screen loads. A layout step frees the objects destroyed earlier, runs the layout pass and
 * then checks the near-screen watches. While a WalkGuard is alive, destroy requests wait in a
 * queue; when the outermost guard ends, they are carried out. A destroyed object leaves the tree
 * at once but stays in the graveyard until freeDestroyed(), so references to it hold until then.
 * Scale and canvas size come from the first root.
 */
#include "platform/ui/Scene.h"

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/WorkerPool.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace platform::ui {

Scene::Scene(Runtime& runtime)
    : m_runtime(runtime)
    , m_input(*this)
    , m_layoutPass(*this)
{
    m_runtime.setLayoutPass([this] { onLayoutStep(); });
    m_runtime.setInputHandler([this](const InputEvent& event) { m_input.handle(event); });
    m_runtime.setScreenLoader([this](int buildIndex) { loadScreen(buildIndex); });
    // The job owns the pixels it frees and refers to nothing in the scene, so it may run after the
    // scene is gone.
    m_pictures.setPixelDisposer([&workers = m_runtime.workers()](std::vector<std::vector<std::uint8_t>> pixels) {
        workers.submit([pixels = std::move(pixels)]() mutable { pixels.clear(); });
    });
}

Scene::~Scene()
{
    // The hooks capture this scene, so they are taken out before anything is torn down.
    m_runtime.setLayoutPass({});
    m_runtime.setInputHandler({});
    m_runtime.setScreenLoader({});
    m_input.reset();
    {
        // destroyNow() takes objects out of m_roots, which would upset the loop. The guard makes
        // requestDestroy() queue them until the block closes.
        WalkGuard walk(*this);
        for (const auto& root : m_roots)
            root->destroy();
    }
    // Freed here, while the scene's members still exist for the objects' destructors.
    m_graveyard.clear();
}

Device& Scene::device() const { return m_runtime.device(); }

// --- Objects ---------------------------------------------------------------------

SceneObject& Scene::createRoot(std::string name)
{
    std::unique_ptr<SceneObject> root(new SceneObject(*this, std::move(name)));
    SceneObject& made = *root;
    addRoot(std::move(root), rootCount());
    return made;
}

void Scene::addRoot(std::unique_ptr<SceneObject> object, int index)
{
    object->m_parent = nullptr;
    // An index out of range is brought to the nearest end: with three roots, -1 becomes 0 and 9
    // becomes 3, which appends.
    index = std::clamp(index, 0, rootCount());
    SceneObject& added = *object;
    m_roots.insert(m_roots.begin() + index, std::move(object));
    // The whole subtree is marked, so the next pass lays out all of it at its new place.
    added.markSubtreeAt(m_layoutPass.nextPass());
    geometryChanged();
}

std::unique_ptr<SceneObject> Scene::takeRoot(SceneObject& object)
{
    // Ownership passes to the caller; an object that is not a root gives null and changes nothing.
    auto found = std::find_if(m_roots.begin(), m_roots.end(), [&](const auto& r) { return r.get() == &object; });
    if (found == m_roots.end())
        return nullptr;
    std::unique_ptr<SceneObject> owned = std::move(*found);
    m_roots.erase(found);
    return owned;
}

std::vector<std::unique_ptr<SceneObject>>& Scene::siblingsOf(SceneObject& object)
{
    return object.m_parent ? object.m_parent->m_children : m_roots;
}

SceneObject* Scene::find(std::string_view path) const
{
    // The first part names a root and the rest is looked up below it: "Panel/List/Row" looks for
    // "List/Row" under the root "Panel".
    std::size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (const auto& root : m_roots) {
        if (root->name() != rootName || root->isDestroyed())
            continue;
        // Several roots may share a name, so a miss under one goes on to the next.
        if (SceneObject* found = root->find(rest))
            return found;
    }
    return nullptr;
}

// --- Destroying -----------------------------------------------------------------------

Scene::WalkGuard::WalkGuard(Scene& scene)
    : m_scene(scene)
{
    ++m_scene.m_walkDepth;
}

Scene::WalkGuard::~WalkGuard()
{
    // The depth is already zero when finishWalk() runs, so the queued destroys are carried out and
    // not queued again.
    if (--m_scene.m_walkDepth == 0)
        m_scene.finishWalk();
}

void Scene::requestDestroy(SceneObject& object)
{
    if (isWalking()) {
        object.m_destroyQueued = true;
        m_waitingDestroys.push_back(&object);
        return;
    }
    destroyNow(object);
}

void Scene::destroyNow(SceneObject& object)
{
    // An object may be queued more than once; the later turns end here.
    if (object.m_destroyed)
        return;
    // Objects that the destroy steps ask to destroy are queued until this one is done, and
    // freeDestroyed() cannot free it meanwhile.
    WalkGuard walk(*this);
    object.markDestroyed();
    // m_kept holds plain pointers, so the object must leave it before it is freed.
    m_kept.erase(std::remove(m_kept.begin(), m_kept.end(), &object), m_kept.end());
    std::unique_ptr<SceneObject> owned = object.detachFromParent();
    // The graveyard takes ownership before the steps run, as `object` is still used by the next
    // line.
    m_graveyard.push_back(std::move(owned));
    object.runDestroySteps();
}

void Scene::finishWalk()
{
    while (!m_waitingDestroys.empty()) {
        // The queue is moved aside because destroying an object can queue more, which would
        // disturb a loop over the member itself. The outer loop goes on until nothing new has come
        // in.
        std::vector<SceneObject*> waiting = std::move(m_waitingDestroys);
        m_waitingDestroys.clear();
        for (SceneObject* object : waiting)
            destroyNow(*object);
    }
}

void Scene::freeDestroyed()
{
    // Code further up the stack may still be using a destroyed object during a walk, so freeing
    // waits for a later call.
    if (isWalking())
        return;
    // Freeing runs destructors, which must not find the list half cleared.
    std::vector<std::unique_ptr<SceneObject>> dead = std::move(m_graveyard);
    m_graveyard.clear();
    dead.clear();
}

// --- Screens ------------------------------------------------------------------------------

void Scene::registerScreen(int buildIndex, ScreenBuilder build) { m_screens[buildIndex] = std::move(build); }

void Scene::keepAcrossScreenLoads(SceneObject& object)
{
    // loadScreen() looks at roots alone, so an object kept across loads has to be one. It keeps
    // its place in the world as it moves up.
    if (object.parent())
        object.setParent(nullptr, KeepWorldPosition::Yes);
    if (!isKeptAcrossScreenLoads(object))
        m_kept.push_back(&object);
}

bool Scene::isKeptAcrossScreenLoads(const SceneObject& object) const
{
    return std::find(m_kept.begin(), m_kept.end(), &object) != m_kept.end();
}

void Scene::loadScreen(int buildIndex)
{
    m_input.reset();
    {
        // The guard has its own block because freeDestroyed() below does nothing while a walk is
        // open.
        WalkGuard walk(*this);
        for (const auto& root : m_roots) {
            if (!isKeptAcrossScreenLoads(*root))
                root->destroy();
        }
    }
    freeDestroyed();
    auto found = m_screens.find(buildIndex);
    // By now the old screen's objects have been told to go, so an unknown index leaves just the
    // kept roots.
    if (found == m_screens.end()) {
        debugLog("ui: there is no screen with build index " + std::to_string(buildIndex));
        return;
    }
    // Objects the builder asks to destroy remain until it has finished.
    WalkGuard walk(*this);
    found->second(*this);
}

// --- Layout --------------------------------------------------------------------------------

void Scene::onLayoutStep()
{
    freeDestroyed();
    layout();
}

void Scene::layout()
{
    WalkGuard walk(*this);
    m_layoutPass.run();
    // Comes after the pass, since the watches compare positions the pass has just settled.
    m_nearScreen.check();
}

void Scene::setTextDisplayLimit(int characters)
{
    // Negative limits count as 0, so going from 0 to -5 changes nothing and marks nothing.
    characters = characters > 0 ? characters : 0;
    if (characters == m_textDisplayLimit)
        return;
    m_textDisplayLimit = characters;
    // Texts anywhere in the tree may show differently under the new limit, so everything is
    // measured again.
    for (const auto& root : m_roots)
        root->markSubtreeAt(m_layoutPass.nextPass());
}

Vec2 Scene::screenSize() const
{
    const Device& d = m_runtime.device();
    return {static_cast<float>(d.screenWidth()), static_cast<float>(d.screenHeight())};
}

float Scene::scaleFactor() const
{
    if (m_roots.empty())
        return 1.0f;
    // The first root alone is asked for a scaler, so the order of the roots matters here.
    const CanvasScaler* scaler = m_roots.front()->widgets().canvasScaler;
    return scaler ? scaler->scaleFactorFor(screenSize()) : 1.0f;
}

// Screen pixels turned into scene units: 1080 by 1920 pixels at a factor of 1.5 make 720 by 1280.
Vec2 Scene::canvasSize() const { return screenSize() / scaleFactor(); }

Vec2 Scene::referenceResolution() const
{
    // Without a scaler the screen's own size in pixels stands in.
    const CanvasScaler* scaler = m_roots.empty() ? nullptr : m_roots.front()->widgets().canvasScaler;
    return scaler ? scaler->referenceResolution() : screenSize();
}

// --- What is on screen --------------------------------------------------------------------

std::vector<VisibleText> Scene::visibleTexts() const
{
    std::vector<VisibleText> found;
    Rect screen{0, 0, screenSize().x, screenSize().y};
    struct Walker {
        const Rect& screen;
        std::vector<VisibleText>& found;
        // Goes parent first, then children in order, so the texts come out in tree order.
        void visit(SceneObject& object) const
        {
            // Returning here leaves out the whole subtree, not just this object's own text.
            if (!object.isActiveSelf() || object.isDestroyed() || object.opacity() <= 0)
                return;
            if (Text* text = object.widgets().text; text && !text->isDestroyed()) {
                bool blank = text->text().find_first_not_of(" \t\r\n") == std::string::npos;
                // What counts is the part left after cutting to the screen and, if clipped, to the
                // clip rectangle. A text cut down to nothing is not listed.
                Rect shown = object.screenRect().intersected(screen);
                if (object.isClipped())
                    shown = shown.intersected(object.clipRect());
                if (!blank && !shown.empty())
                    found.push_back({&object, text, text->text(), shown});
            }
            // A subtree that reaches nowhere on screen shows no text.
            const Transform2D& toScreen = object.localToScreen();
            for (int i = 0; i < object.childCount(); ++i) {
                SceneObject& child = object.child(i);
                Rect reach = child.reachInParent();
                Vec2 a = toScreen.apply({reach.left(), reach.bottom()});
                Vec2 b = toScreen.apply({reach.right(), reach.top()});
                Vec2 c = toScreen.apply({reach.left(), reach.top()});
                Vec2 d = toScreen.apply({reach.right(), reach.bottom()});
                // Rectangles of no size at the four corners are united into the box around them,
                // which holds however the transform turns the reach. Corners at (10, 20), (110,
                // 70), (10, 70) and (110, 20) give x 10, y 20, width 100, height 50.
                Rect around = Rect{a.x, a.y, 0, 0}.united({b.x, b.y, 0, 0}).united({c.x, c.y, 0, 0}).united(
                    {d.x, d.y, 0, 0});
                // Edges count in touches(), so a reach without width or height is still followed
                // when it lies on the screen.
                if (around.touches(screen))
                    visit(child);
            }
        }
    };
    Walker walker{screen, found};
    for (const auto& root : m_roots)
        walker.visit(*root);
    return found;
}

} // namespace platform::ui
