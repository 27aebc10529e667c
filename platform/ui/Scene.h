#pragma once
// The screen: its root objects (each root is a canvas that fills the
// screen, scaled by its CanvasScaler when it has one), the fonts, the
// pictures, pointer and keyboard input, and the screens of the app.
//
// Making a Scene installs its hooks in the runtime: the layout pass (frame
// step 6), the input handler (step 1) and the screen loader. Screens are
// builder functions registered by build index; loading one destroys every
// root not kept across screen loads and runs the builder.
//
// One Scene per Runtime, made after it and destroyed before it.

#include "platform/ui/FontCache.h"
#include "platform/ui/InputRouter.h"
#include "platform/ui/LayoutPass.h"
#include "platform/ui/NearScreenWatches.h"
#include "platform/ui/PictureRegistry.h"
#include "platform/ui/Vec2.h"
#include "platform/ui/VisibleText.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Device;
class Runtime;
}

namespace platform::ui {

class SceneObject;

class Scene {
public:
    explicit Scene(Runtime& runtime);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Runtime& runtime() const { return m_runtime; }
    Device& device() const;
    FontCache& fonts() { return m_fonts; }
    PictureRegistry& pictures() { return m_pictures; }
    InputRouter& input() { return m_input; }

    // --- Objects -----------------------------------------------------------
    SceneObject& createRoot(std::string name);
    int rootCount() const { return static_cast<int>(m_roots.size()); }
    SceneObject& root(int index) const { return *m_roots[static_cast<std::size_t>(index)]; }
    // "Canvas/Panels/Recipes/Title": a root's name, then child names.
    SceneObject* find(std::string_view path) const;

    // --- Screens -------------------------------------------------------------
    using ScreenBuilder = std::function<void(Scene&)>;
    void registerScreen(int buildIndex, ScreenBuilder build);
    // The object (made a root if it is not one) survives screen loads.
    void keepAcrossScreenLoads(SceneObject& object);
    bool isKeptAcrossScreenLoads(const SceneObject& object) const;

    // --- Layout --------------------------------------------------------------
    // Brings every rectangle, screen position and text's lines up to date
    // now; the app calls it mid-frame before reading a text's lines. The
    // runtime runs the same pass in frame step 6.
    void layout();
    // The main canvas (the first root): its size in canvas units and the
    // scale from canvas units to pixels.
    Vec2 canvasSize() const;
    float scaleFactor() const;
    // The size the main canvas was laid out for (its scaler's reference
    // resolution), or the screen size when it has no scaler.
    Vec2 referenceResolution() const;
    Vec2 screenSize() const;
    // Texts longer than this many characters are laid out and drawn cut,
    // ending in "…" (see Text); 0 for no limit.
    int textDisplayLimit() const { return m_textDisplayLimit; }
    void setTextDisplayLimit(int characters);
    // Counts the layout passes that did work: objects measured or placed
    // again, and objects visited on the way to them. For tests.
    const LayoutPass::Counts& layoutCounts() const { return m_layoutPass.counts(); }

    // --- Finding what is on screen -----------------------------------------------
    // In a step sequence: goes on once the object's pivot is no more than
    // `margin` pixels below or above the screen, as of a layout pass (at
    // once when it is already). Objects far off screen cost nothing while
    // they wait. Name the wait before awaiting it.
    Signal untilNearScreen(SceneObject& object, float margin) { return m_nearScreen.watch(object, margin); }
    Signal untilFarFromScreen(SceneObject& object, float margin) { return m_nearScreen.watchFar(object, margin); }
    const NearScreenWatches& nearScreenWatches() const { return m_nearScreen; }
    std::vector<VisibleText> visibleTexts() const;
    // The topmost object at a screen point that takes pointer hits.
    SceneObject* hitTest(Vec2 screenPoint) const { return m_input.hitTest(screenPoint); }

    // --- For the scene's own classes ---------------------------------------------
    // While a walk runs, destroy() waits; the last walk to end carries the
    // waiting destroys out.
    class WalkGuard {
    public:
        explicit WalkGuard(Scene& scene);
        ~WalkGuard();
        WalkGuard(const WalkGuard&) = delete;
        WalkGuard& operator=(const WalkGuard&) = delete;

    private:
        Scene& m_scene;
    };
    bool isWalking() const { return m_walkDepth > 0; }
    // Rises whenever a rectangle, rotation, fading group, clipping mask or
    // the tree changes, so what objects work out from them is worked out
    // again (see SceneObject::canvasRect and the rest).
    std::uint64_t geometryVersion() const { return m_geometryVersion; }
    void geometryChanged() { ++m_geometryVersion; }
    std::size_t waitingToBeFreed() const { return m_graveyard.size(); }
    // Every object, each root's tree in drawing order.
    template <class Visit>
    void forEachObject(Visit&& visit) const
    {
        for (const auto& root : m_roots)
            visitTree(*root, visit);
    }

private:
    friend class SceneObject;

    template <class Visit>
    static void visitTree(SceneObject& object, Visit& visit);

    void onLayoutStep();
    void loadScreen(int buildIndex);
    void requestDestroy(SceneObject& object);
    void destroyNow(SceneObject& object);
    void finishWalk();
    void freeDestroyed();
    std::unique_ptr<SceneObject> takeRoot(SceneObject& object);
    void addRoot(std::unique_ptr<SceneObject> object, int index);
    std::vector<std::unique_ptr<SceneObject>>& siblingsOf(SceneObject& object);

    Runtime& m_runtime;
    FontCache m_fonts;
    PictureRegistry m_pictures;
    InputRouter m_input;
    LayoutPass m_layoutPass;
    NearScreenWatches m_nearScreen{*this};
    std::vector<std::unique_ptr<SceneObject>> m_roots;
    std::vector<const SceneObject*> m_kept;
    std::map<int, ScreenBuilder> m_screens;
    int m_walkDepth = 0;
    int m_textDisplayLimit = 0;
    std::uint64_t m_geometryVersion = 1;
    std::vector<SceneObject*> m_waitingDestroys;
    std::vector<std::unique_ptr<SceneObject>> m_graveyard;
};

} // namespace platform::ui

#include "platform/ui/SceneObject.h"

template <class Visit>
void platform::ui::Scene::visitTree(SceneObject& object, Visit& visit)
{
    visit(object);
    for (int i = 0; i < object.childCount(); ++i)
        visitTree(object.child(i), visit);
}
