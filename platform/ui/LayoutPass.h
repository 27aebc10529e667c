#pragma once
// Computes every active object's rectangle, its place on screen and its
// texts' lines. Linear in the number of objects: five walks of the tree.
//
//   1. sizes across (post-order): what each object asks for in width, from
//      its stack, its text (one line each, unwrapped) and its LayoutElement;
//   2. rectangles across (pre-order): fitters, stacks placing children,
//      anchors and offsets resolved against the parent's width;
//   3. sizes down (post-order): heights, texts broken into lines at the
//      width they now have;
//   4. rectangles down (pre-order), as in 2, and scroll contents kept in
//      their bounds;
//   5. screen transforms (rotation, canvas scale), clipping and opacity.
//
// Text measurement is cached in each Text, so a frame in which no text
// changed measures nothing.

namespace platform::ui {

class Scene;
class SceneObject;
struct Rect;
struct Transform2D;

class LayoutPass {
public:
    explicit LayoutPass(Scene& scene) : m_scene(scene) {}
    void run();

private:
    void measure(SceneObject& object, int axis);
    void resolve(SceneObject& object, int axis, float parentSize, float parentCanvasStart);
    void resolveChildren(SceneObject& object, int axis);
    void applySelfSizing(SceneObject& object, int axis, float parentSize);
    void fitToParent(SceneObject& object);
    void place(SceneObject& object, const Transform2D& parentToScreen, const Rect& parentClip, bool parentClipped,
               float parentOpacity, float scale);

    Scene& m_scene;
};

} // namespace platform::ui
