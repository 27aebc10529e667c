#pragma once
// The start screen, in one of two forms chosen by the start_cover setting:
// * a start screen of its own (build index 0), the default: the brand on
//   the charcoal ground with a busy icon, for waitTime seconds, then the
//   main screen;
// * a start cover over the main screen: the same picture on top of
//   everything, fading out after waitTime over fadeTime seconds.
// With the cover chosen, the start screen hands over to the main screen at
// once.

namespace platform::ui {
class Scene;
class SceneObject;
} // namespace platform::ui

namespace brazzly {

class BZY_Splash;

class StartScreenLayout {
public:
    static constexpr float waitTime = 1.5f;
    static constexpr float fadeTime = 0.5f;

    static void build(platform::ui::Scene& scene);
    // The cover, as the last child of the main canvas.
    static BZY_Splash& buildCover(platform::ui::SceneObject& canvas);
};

} // namespace brazzly
