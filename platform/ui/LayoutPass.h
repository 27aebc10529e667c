#pragma once
// Computes every active object's rectangle and its texts' lines, in four
// walks of the tree and a last one for the texts:
//
//   1. sizes across (post-order): what each object asks for in width, from
//      its stack, its text (one line each, unwrapped) and its LayoutElement;
//   2. rectangles across (pre-order): fitters, stacks placing children,
//      anchors and offsets resolved against the parent's width;
//   3. sizes down (post-order): heights, texts broken into lines at the
//      width they now have;
//   4. rectangles down (pre-order), as in 2, and scroll contents kept in
//      their bounds;
//   5. texts' lines placed in their rectangles, and the rectangle each
//      object and its subtree reach (post-order).
//
// The screen transforms, clipping and opacity follow from the rectangles
// and are worked out by each object when asked (SceneObject::geometry).
//
// A pass does only what changed. Whatever the layout reads marks its object
// when it changes (SceneObject::markLayoutDirty: the anchored rectangle, the
// active flag, children added, moved or removed, a stack's child moved by
// hand, and the setters of texts, stacks, layout elements and fitters), and
// every ancestor learns that
// something below it is marked. The walks go down only towards marked
// objects and into objects whose parent's size changed; an object whose
// measured sizes or own size change takes its parent or its children along.
// So a list at rest costs nothing, and a scrolled list puts one rectangle,
// its content's, whatever its length; the result is what a pass over every
// object would give.
//
// Marks are numbers of passes: an object is marked for pass N when its mark
// is N or more. A change made while a pass runs (a stack placing a child, a
// fitter sizing its object) marks for this pass and the next, so anything an
// earlier walk of this pass read is read again next time, as a full pass
// would.
//
// Text measurement is cached in each Text as well.

#include <cstdint>

namespace platform::ui {

class Scene;
class SceneObject;

class LayoutPass {
public:
    struct Counts {
        std::uint64_t passes = 0;
        // Objects measured (either axis), rectangles resolved (either axis)
        // and texts placed, added up over all passes.
        std::uint64_t measured = 0;
        std::uint64_t resolved = 0;
        std::uint64_t placed = 0;
    };

    explicit LayoutPass(Scene& scene) : m_scene(scene) {}
    void run();

    // The pass a change made now is for.
    std::int64_t nextPass() const { return m_pass + 1; }
    const Counts& counts() const { return m_counts; }

private:
    bool isDirty(const SceneObject& object) const;
    bool isMoved(const SceneObject& object) const;
    bool hasMarksBelow(const SceneObject& object) const;
    void markNow(SceneObject& object);

    // Returns whether the object's sizes on `axis` changed.
    bool measure(SceneObject& object, int axis);
    void resolve(SceneObject& object, int axis, float parentSize);
    void resolveChildren(SceneObject& object, int axis);
    void applySelfSizing(SceneObject& object, int axis, float parentSize);
    void fitToParent(SceneObject& object);
    // Texts' lines and the objects' reach; returns whether the reach in
    // the parent changed.
    bool finish(SceneObject& object);
    void updateReach(SceneObject& object);

    Scene& m_scene;
    std::int64_t m_pass = 0;
    Counts m_counts;
};

} // namespace platform::ui
