// The canvas scale for phones and tablets of every shape.

#include "platform/ui/CanvasScaler.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(CanvasScalerTest, ScaleFollowsTheMatchedSide)
{
    struct Case {
        const char* name;
        Vec2 screen;
        // Weight between the two ratios, 0 for width and 1 for height, applied to their
        // logarithms: 2160 x 960 at 0.5 has ratios 2 and 0.5, giving 2^0.5 * 0.5^0.5 = 1, where a
        // plain average would give 1.25.
        float match;
        float expected;
    };
    // Laid out for 1080 x 1920.
    const Case cases[] = {
        {"the reference screen", {1080, 1920}, 0, 1},
        {"a tall phone matching the width", {1080, 2400}, 0, 1},
        {"a tall phone matching the height", {1080, 2400}, 1, 1.25f},
        {"a small phone matching the width", {540, 960}, 0, 0.5f},
        {"a tablet matching the height", {1536, 2048}, 1, 2048.0f / 1920.0f},
        {"a tablet matching the width", {1536, 2048}, 0, 1536.0f / 1080.0f},
        {"half-way on a logarithmic scale", {2160, 960}, 0.5f, 1},
        {"a match past 1 counts as 1", {1080, 2400}, 3, 1.25f},
        {"no screen yet", {0, 0}, 0, 1},
    };
    for (const Case& c : cases) {
        CanvasScaler scaler;
        scaler.setReferenceResolution({1080, 1920});
        scaler.setMatchWidthOrHeight(c.match);
        // Quotients such as 2048 / 1920 have no exact float value, hence the tolerance.
        EXPECT_NEAR(scaler.scaleFactorFor(c.screen), c.expected, 1e-5) << c.name;
    }
}

} // namespace
} // namespace platform::ui
