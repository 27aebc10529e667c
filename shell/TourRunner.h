#pragma once
// Carries a tour out against the running app, on a fixed frame time: taps
// by visible text or object path, typing, keys, scrolls, the back key,
// waits, dialog answers, deep links, network and focus changes, checks of
// what is on screen, and PNG screenshots.
//
// Frames run as fast as they can, except while a step waits for a number of
// seconds or until a text shows: then each frame also waits for the wall
// clock, so the app's clock and the server's real answers keep step and a
// second means a real second.
//
// A text typed into a password field is never told to `report` nor put in
// an error: the step shows as "type ******".

#include "platform/base/Result.h"
#include "platform/ui/Vec2.h"
#include "shell/ScreenText.h"
#include "shell/TourStep.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::render {
class SceneRenderer;
class SurfaceTarget;
}

namespace brazzly::shell {

class ShellScreen;

struct TourSettings {
    double frameTime = 1.0 / 60.0;
    // Where "shot NAME" writes NAME.png; made when the first shot is taken.
    std::string shotsFolder = "brazzly-shots";
    // Told each step as it starts; empty for silence.
    std::function<void(const std::string& line)> report;
    // The account service ("http://127.0.0.1:8080/auth"), whose mail outbox
    // "follow mail" reads; empty when the app has none.
    std::string accountServiceUrl;
    // The push service ("http://127.0.0.1:8080/push") that "push" sends
    // through, and the sender's key it takes, which only the machine that
    // runs the tour has (never the app); empty when there is none. The key
    // is never reported.
    std::string pushServiceUrl;
    std::string pushSenderKey;
    // Put in place of "${RUN}" in the steps' texts; made from the time and
    // the process when empty, so each run has its own.
    std::string runTag;
};

class TourRunner {
public:
    TourRunner(ShellScreen& screen, TourSettings settings);
    ~TourRunner();
    TourRunner(const TourRunner&) = delete;
    TourRunner& operator=(const TourRunner&) = delete;

    // Runs one frame so the app has started, then the steps in order. The
    // first step that fails stops the tour; the error names its line, the
    // step, why, and the texts that were on screen.
    platform::Status run(const std::vector<TourStep>& steps);

    // Paths of the screenshots written, in order.
    const std::vector<std::string>& screenshots() const { return m_screenshots; }
    std::int64_t framesRun() const { return m_frames; }
    const std::string& runTag() const { return m_settings.runTag; }

    // How a visible text is matched: equal to the wanted text, or else the
    // first that contains it. Texts on the front layer only, when asked.
    static std::optional<ScreenText> findText(const std::vector<ScreenText>& texts, const std::string& wanted,
                                              bool frontLayerOnly);

private:
    platform::Status runStep(const TourStep& step);
    platform::Status tapText(const std::string& wanted);
    platform::Status tapPath(const std::string& path);
    void tapAt(platform::ui::Vec2 point);
    platform::Status scroll(const TourStep& step);
    platform::Status pressKey(const std::string& name);
    void back();
    platform::Status waitUntilText(const std::string& wanted, double timeoutSeconds);
    platform::Status expect(const std::string& wanted, bool visible);
    platform::Status screenshot(const std::string& name);
    platform::Status followMail(const std::string& kind);
    platform::Status sendPush(const TourStep& step);
    TourStep withRunTag(const TourStep& step) const;
    bool typingIntoPassword();
    platform::Result<platform::ui::Vec2> centreOfPath(const std::string& path);

    void frame();
    void frames(int count);
    void pacedFrames(int count);
    std::string onScreen();

    ShellScreen& m_screen;
    TourSettings m_settings;
    std::int64_t m_frames = 0;
    std::vector<std::string> m_screenshots;
    std::unique_ptr<platform::render::SurfaceTarget> m_target;
    std::unique_ptr<platform::render::SceneRenderer> m_renderer;
};

} // namespace brazzly::shell
