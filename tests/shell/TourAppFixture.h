/*
 * Builds a scene in code, hands pointers to it and to the platform services to a ShellScreen
 * through an AppView, and runs tour scripts against that screen. A test calls tour(), which parses
 * the script, makes a new TourRunner and returns the run's status. What the script did is then
 * read from counters and lists: button and dialog callbacks raise opened and dialogClosed, links
 * land in received, and the Recorder component keeps the rest. A second tour in one test gets a
 * new runner but meets the scene and counters as the first one left them.
 */
#pragma once
// A small app for tours to drive: a runtime and scene at phone size with a
// few buttons (one opens a dialog, one the browser, one the share sheet), a
// text field, a scrolling list of thirty rows, a label that shows up half a
// second after start, and a component that notes the back key, focus
// changes and deep links.

#include "platform/dialogs/DialogService.h"
#include "platform/links/DeepLinkService.h"
#include "platform/runtime/Runtime.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/VerticalStack.h"
#include "shell/ShellScreen.h"
#include "shell/TourParser.h"
#include "shell/TourRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace brazzly::shell::testing {

using platform::ui::Color;
using platform::ui::SceneObject;
using platform::ui::Vec2;

// Notes what reaches the app besides taps.
class Recorder : public platform::ui::SceneComponent {
public:
    void update(double) override
    {
        // Counts the frame in which the key goes down, so a key held over several frames counts
        // once.
        if (runtime()->keyWentDown(platform::Key::Escape))
            ++backPresses;
        // Follows the runtime's clock, not real time: at the default 1/60 second a frame, the
        // label appears after about thirty frames however fast the test runs. The flag makes this
        // happen once, so a later setActive(false) by a test would not be undone.
        if (!shownLate && runtime()->clock().time() >= 0.5) {
            shownLate = true;
            late->setActive(true);
        }
    }
    void onFocusChanged(bool hasFocus) override { focusChanges.push_back(hasFocus); }

    // Has to be set before the first update that reaches half a second, because update() uses it
    // without a null check. The fixture's constructor does so.
    SceneObject* late = nullptr;
    bool shownLate = false;
    int backPresses = 0;
    std::vector<bool> focusChanges;
};

class TourAppFixture : public ::testing::Test {
protected:
    static constexpr int width = 540;
    static constexpr int height = 1200;

    TourAppFixture()
    {
        runtime.device().setScreenSize(width, height);
        SceneObject& canvas = scene.createRoot("Canvas");
        canvas.addComponent<platform::ui::PictureView>().setColor({0.1f, 0.1f, 0.1f, 1});

        // The y values count up from the bottom of the 1200 high screen. From top to bottom the
        // strips are the buttons at 1100, 1000 and 900, the field at 800 to 880, the late label at
        // 720 to 780 and the list at 100 to 700. None overlap, so a tap at the middle of one
        // cannot land on another.
        button(canvas, "Open", "Open dialog", 1100, [this] {
            ++opened;
            // The inner callback runs when the alert is answered, so opened and dialogClosed
            // differ while the dialog is up.
            dialogs.showAlert("Hello", "World", "OK", [this] { ++dialogClosed; });
        });
        button(canvas, "Browser", "Open browser", 1000, [this] {
            system.openBrowser("https://example.test/shop", {"Brazzly", "Close", "#2d2d2d", "#FFFFFF", {}});
        });
        button(canvas, "Share", "Share recipe", 900, [this] { system.share({"Brazzly", "Smoked ribs", ""}); });

        SceneObject& field = place(canvas, "Field", 20, 800, 500, 80);
        field.addComponent<platform::ui::PictureView>().setColor({1, 1, 1, 1});
        input = &field.addComponent<platform::ui::TextInput>();
        // The input shows its text through a separate Text child, which starts out empty.
        input->setTextView(&label(field, "Value", "", 0, 0, 500, 80));

        // The list is 600 high and a row is 100, so six of the thirty rows fit at once and the
        // others need scrolling to be seen.
        SceneObject& list = place(canvas, "List", 0, 100, width, 600);
        list.addComponent<platform::ui::ClipMask>();
        auto& scroll = list.addComponent<platform::ui::ScrollView>();
        SceneObject& content = list.createChild("Content");
        // Both anchors sit on the list's top edge and span its width. With offsets of -3000 and 0
        // the content hangs down from that edge, 30 rows of 100, and starts with its top in view.
        content.setAnchors({0, 1}, {1, 1});
        content.setPivot({0.5f, 1});
        content.setOffsetMin({0, -30 * 100});
        content.setOffsetMax({0, 0});
        // Heights count from the content's bottom, so the order is turned round: Row 1 lies at (30
        // - 1) * 100 = 2900, at the top, and Row 30 at 0.
        for (int i = 1; i <= 30; ++i)
            label(content, "Row" + std::to_string(i), "Row " + std::to_string(i), 0,
                  static_cast<float>((30 - i) * 100), width, 100);
        scroll.setContent(&content);

        SceneObject& late = place(canvas, "Late", 0, 720, width, 60);
        label(late, "Text", "Loaded", 0, 0, width, 60);
        late.setActive(false);

        // The recorder sits on the canvas, not on the late label, since it is the one that must
        // wake the label while that is still inactive.
        recorder = &canvas.addComponent<Recorder>();
        recorder->late = &late;

        links.addListener([this](const platform::LinkActivation& link) { received.push_back(link); });
        // The view holds plain pointers to members of this fixture, and its link callback captures
        // the fixture too. It must be filled in before the ShellScreen is made from it.
        view.runtime = &runtime;
        view.scene = &scene;
        view.dialogs = &dialogs;
        view.system = &system;
        view.deliverLink = [this](const std::string& link) { links.deliver(link); };
        screen = std::make_unique<ShellScreen>(view);
    }

    ~TourAppFixture() override
    {
        // The error_code form does not throw, which matters in a destructor. A test that took no
        // screenshots has no folder, and remove_all does not treat that as an error.
        std::error_code ignored;
        std::filesystem::remove_all(shots, ignored);
    }

    SceneObject& place(SceneObject& parent, const std::string& name, float x, float y, float w, float h)
    {
        SceneObject& object = parent.createChild(name);
        // With both anchors and the pivot at the parent's bottom left corner, the offsets are
        // plain coordinates there. The field's 20, 800, 500, 80 gives the corners (20, 800) and
        // (520, 880).
        object.setAnchors({0, 0}, {0, 0});
        object.setPivot({0, 0});
        object.setOffsetMin({x, y});
        object.setOffsetMax({x + w, y + h});
        return object;
    }

    platform::ui::Text& label(SceneObject& parent, const std::string& name, const std::string& text, float x,
                              float y, float w, float h)
    {
        // The text sits in an object of its own, named by the caller, so a tour can reach it by
        // path as well as by what it says.
        SceneObject& object = place(parent, name, x, y, w, h);
        auto& shown = object.addComponent<platform::ui::Text>();
        shown.setText(text);
        shown.setFontSize(36);
        shown.setColor({1, 1, 1, 1});
        return shown;
    }

    void button(SceneObject& parent, const std::string& name, const std::string& text, float y,
                std::function<void()> onClick)
    {
        // The label is a child that covers the whole button, so the text a tour looks for lies
        // within the area that takes the click.
        SceneObject& object = place(parent, name, 20, y, 500, 80);
        object.addComponent<platform::ui::PictureView>().setColor({0.9f, 0.35f, 0.15f, 1});
        object.addComponent<platform::ui::Button>().onClick = std::move(onClick);
        label(object, "Label", text, 0, 0, 500, 80);
    }

    // Parses and runs a tour; the test fails on a parse error.
    platform::Status tour(const std::string& script, double frameTime = 1.0 / 60)
    {
        TourSettings settings;
        settings.frameTime = frameTime;
        return tour(script, std::move(settings));
    }

    // The same with settings of the test's own; the screenshots still go
    // to the test's folder.
    platform::Status tour(const std::string& script, TourSettings settings)
    {
        auto steps = TourParser::parse(script);
        // EXPECT and a return, because ASSERT can only be used in functions that return void. The
        // parse error also goes back to the caller.
        EXPECT_TRUE(steps.ok()) << steps.errorText();
        if (!steps.ok())
            return steps.error();
        // Overwrites any folder the caller set, so the destructor knows what to remove.
        settings.shotsFolder = shots;
        // Kept as a member so a test can still ask the runner about the run, such as its frame
        // count, after tour() returns.
        runner = std::make_unique<TourRunner>(*screen, std::move(settings));
        return runner->run(*steps);
    }

    // The order of these members matters. The scene and services are built on the runtime, and the
    // screen is made from a view that points to them. Members are destroyed in reverse, so the
    // runner and screen go before what they use.
    platform::Runtime runtime;
    platform::ui::Scene scene{runtime};
    platform::DialogService dialogs{runtime};
    platform::SystemServices system{runtime};
    platform::DeepLinkService links{runtime};
    AppView view;
    std::unique_ptr<ShellScreen> screen;
    std::unique_ptr<TourRunner> runner;
    // The process id keeps test processes running side by side apart, and the test's name keeps
    // tests within one process apart. The name can be read here because the fixture is built while
    // its test is already the current one.
    std::string shots = (std::filesystem::temp_directory_path()
                         / ("brazzly-shots-" + std::to_string(::getpid()) + "-"
                            + ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                            .string();

    platform::ui::TextInput* input = nullptr;
    Recorder* recorder = nullptr;
    int opened = 0;
    int dialogClosed = 0;
    std::vector<platform::LinkActivation> received;
};

} // namespace brazzly::shell::testing
