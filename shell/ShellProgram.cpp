/*
 * Runs the executable from its arguments to its exit code. The settings take their flags first and
 * ShellOptions parses the rest; then a tour is read, the app is started, and one of three loops
 * runs it: a window, a tour or a plain timed headless run. What can fail on bad input comes before
 * the app starts and gives the usage code, while later failures give the failure code. An optional
 * frame recorder watches the app's runtime during the loop and is summed up after it.
 */
#include "shell/ShellProgram.h"

#include "app/BrazzlyApp.h"
#include "config/Settings.h"
#include "platform/base/PlainText.h"
#include "platform/files/Files.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/SdlVideo.h"
#include "platform/render/WindowTarget.h"
#include "platform/runtime/Runtime.h"
#include "shell/AppInstance.h"
#include "shell/FrameStatsRecorder.h"
#include "shell/ShellOptions.h"
#include "shell/ShellScreen.h"
#include "shell/TourParser.h"
#include "shell/TourRunner.h"
#include "shell/WindowDriver.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

namespace brazzly::shell {

namespace {

// A variable that is set but empty counts as absent, so DISPLAY="" alone leads to a headless run
// in automatic mode.
bool displayPresent()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// A stream writes 3 as "3" and 0.5 as "0.5", where std::to_string would give "3.000000".
std::string secondsText(double seconds)
{
    std::ostringstream out;
    out << seconds;
    return out.str();
}

void say(const std::string& line) { std::cout << "brazzly: " << line << std::endl; }

int runTour(AppInstance& app, const ShellOptions& options, const std::vector<TourStep>& steps)
{
    ShellScreen screen(app.view());
    TourSettings settings;
    settings.frameTime = options.frameTime;
    // With no folder given, the default in TourSettings stays.
    if (!options.shotsFolder.empty())
        settings.shotsFolder = options.shotsFolder;
    settings.report = say;
    settings.accountServiceUrl = app.app().settings().accountServiceUrl;
    settings.pushServiceUrl = app.app().settings().pushServiceUrl;
    // The key is read before the first step, so an unreadable file ends the run at once and not
    // halfway through the tour.
    if (!options.pushSenderKeyFile.empty()) {
        auto key = platform::readFileText(options.pushSenderKeyFile);
        if (!key) {
            std::cerr << "brazzly: cannot read the push sender key file " << options.pushSenderKeyFile << ": "
                      << key.errorText() << std::endl;
            return ShellProgram::exitFailure;
        }
        settings.pushSenderKey = platform::trimBlanks(*key);
    }
    TourRunner runner(screen, settings);
    say("this run's ${RUN} is " + runner.runTag());
    platform::Status result = runner.run(steps);
    if (!result.ok()) {
        std::cerr << "brazzly: tour failed: " << result.errorText() << std::endl;
        return ShellProgram::exitFailure;
    }
    say("tour passed: " + std::to_string(steps.size()) + " steps, " + std::to_string(runner.framesRun())
        + " frames, " + std::to_string(runner.screenshots().size()) + " screenshots in " + settings.shotsFolder);
    return ShellProgram::exitSuccess;
}

int runHeadlessFor(AppInstance& app, const ShellOptions& options)
{
    say("running headless for " + secondsText(options.headlessSeconds) + " seconds (no tour given)");
    platform::Runtime& runtime = *app.view().runtime;
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    // The cast drops a part frame: 3 seconds at 1/60 make 180 frames, 1 second at 0.3 makes 3, and
    // 0 seconds make none. parse has made sure that frameTime is above 0.
    int frames = static_cast<int>(options.headlessSeconds / options.frameTime);
    for (int i = 1; i <= frames; ++i) {
        runtime.frame(options.frameTime);
        // Each wake-up time is counted from the start and not from the last frame, so delays do
        // not add up. At 1/60, frame 60 is due one second after the start; after a slow frame the
        // next waits are shorter or return at once until the loop has caught up.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(i * options.frameTime)));
    }
    say("ran " + std::to_string(frames) + " frames");
    return ShellProgram::exitSuccess;
}

// The order of the locals matters: they are destroyed in reverse, so the driver, screen and
// renderer go before the window they use, and the video goes last.
int runWindow(AppInstance& app, int width, int height)
{
    auto video = platform::render::SdlVideo::start();
    if (!video.ok()) {
        std::cerr << "brazzly: " << video.errorText() << " (use --headless where there is no display)" << std::endl;
        return ShellProgram::exitFailure;
    }
    auto window = platform::render::WindowTarget::create("Brazzly", width, height);
    if (!window.ok()) {
        std::cerr << "brazzly: " << window.errorText() << std::endl;
        return ShellProgram::exitFailure;
    }
    platform::render::SceneRenderer renderer((*window)->renderer());
    ShellScreen screen(app.view());
    WindowDriver driver(screen, height);
    say("window open; the mouse is a finger, Escape is the back key, close the window to quit");
    driver.run(**window, renderer);
    return ShellProgram::exitSuccess;
}

} // namespace

int ShellProgram::run(const std::vector<std::string>& arguments)
{
    auto fromCommandLine = settingsFromCommandLine(arguments);
    if (!fromCommandLine.ok()) {
        std::cerr << "brazzly: " << fromCommandLine.errorText() << std::endl;
        return exitUsage;
    }
    auto parsed = ShellOptions::parse(fromCommandLine->otherArguments);
    if (!parsed.ok()) {
        std::cerr << "brazzly: " << parsed.errorText() << "\n" << ShellOptions::usage();
        return exitUsage;
    }
    const ShellOptions& options = *parsed;
    if (options.showHelp) {
        std::cout << ShellOptions::usage();
        return exitSuccess;
    }
    const Settings& settings = fromCommandLine->settings;
    // Zero means that no --screen was given, so the size comes from the settings.
    int width = options.screenWidth > 0 ? options.screenWidth : settings.screenWidth;
    int height = options.screenHeight > 0 ? options.screenHeight : settings.screenHeight;

    // An explicit --window is tried even when no display variable is set, and then fails in
    // runWindow with a message. Automatic mode falls back to headless instead.
    bool window = options.mode == ShellMode::Window || (options.mode == ShellMode::Automatic && displayPresent());
    std::vector<TourStep> steps;
    // Reading the tour before the app starts means a typing slip in it costs no start-up.
    if (!options.tourFile.empty()) {
        auto tour = TourParser::parseFile(options.tourFile);
        if (!tour.ok()) {
            std::cerr << "brazzly: " << tour.errorText() << std::endl;
            return exitUsage;
        }
        steps = std::move(*tour);
    }

    auto app = AppInstance::start(settings, width, height);
    if (!app.ok()) {
        std::cerr << "brazzly: the app did not start: " << app.errorText() << std::endl;
        return exitFailure;
    }
    if (!options.link.empty())
        (*app)->view().deliverLink(options.link);

    // Declared after app, so it is destroyed first. The observer below holds a reference to this
    // local and must be taken off the runtime before the recorder goes.
    std::unique_ptr<FrameStatsRecorder> frameStats;
    platform::Runtime& runtime = *(*app)->view().runtime;
    if (!options.frameStatsFile.empty()) {
        auto opened = FrameStatsRecorder::open(options.frameStatsFile);
        if (!opened.ok()) {
            std::cerr << "brazzly: " << opened.errorText() << std::endl;
            return exitFailure;
        }
        frameStats = std::move(*opened);
        runtime.setFrameObserver([&frameStats](const platform::FrameTiming& timing) { frameStats->record(timing); });
    }

    int result = window ? runWindow(**app, width, height)
        : !options.tourFile.empty() ? runTour(**app, options, steps)
                                    : runHeadlessFor(**app, options);
    // This also runs after a failed tour, and result keeps the loop's exit code. The observer is
    // removed first, so no frame can reach the recorder once it has finished.
    if (frameStats) {
        runtime.setFrameObserver({});
        for (const std::string& line : frameStats->finish())
            say("frame stats, " + line);
    }
    return result;
}

} // namespace brazzly::shell
