#pragma once
// A runtime and a scene on a 1080 x 1920 screen with one canvas at scale 1,
// and small helpers that put input through the real frame loop.

#include "platform/runtime/Runtime.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::ui::testing {

class SceneTest : public ::testing::Test {
protected:
    SceneTest()
    {
        runtime.device().setScreenSize(1080, 1920);
    }

    // One frame of a 60 Hz loop: input, steps, sequences, layout.
    void frame() { runtime.frame(1.0 / 60.0); }

    // A child of `parent` with a point anchor at the parent's lower-left
    // corner, so its rectangle is simply (x, y, width, height).
    static SceneObject& box(SceneObject& parent, const std::string& name, float x, float y, float width,
                            float height)
    {
        SceneObject& object = parent.createChild(name);
        object.setAnchors({0, 0}, {0, 0});
        object.setOffsetMin({x, y});
        object.setOffsetMax({x + width, y + height});
        return object;
    }

    void tap(Vec2 at)
    {
        runtime.queueInput(InputEvent::pointerDown(at.x, at.y));
        runtime.queueInput(InputEvent::pointerUp(at.x, at.y));
        frame();
    }

    // Presses at `from`, moves to `to` in `steps` even moves, releases there;
    // all within one frame's input.
    void drag(Vec2 from, Vec2 to, int steps = 5)
    {
        runtime.queueInput(InputEvent::pointerDown(from.x, from.y));
        Vec2 last = from;
        for (int i = 1; i <= steps; ++i) {
            Vec2 at = from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps));
            runtime.queueInput(InputEvent::pointerDrag(at.x, at.y, at.x - last.x, at.y - last.y));
            last = at;
        }
        runtime.queueInput(InputEvent::pointerUp(to.x, to.y));
        frame();
    }

    // Declared first so it outlives the scene: destroying the scene runs the
    // destroy steps of whatever is left, and those may write here.
    std::vector<std::string> events;
    Runtime runtime;
    Scene scene{runtime};
    SceneObject& canvas = scene.createRoot("Canvas");
};

} // namespace platform::ui::testing
