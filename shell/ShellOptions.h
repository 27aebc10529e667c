#pragma once
// The brazzly executable's own flags. The settings flags (--settings,
// --base-url, --api-key-file, --data-dir, ...) are read by the settings
// first; what they leave comes here.
//
//   --window            open the phone-shaped window (the default when a
//                       display is present)
//   --headless          run without a display
//   --tour FILE         headless: follow this tour, then stop
//   --shots DIR         headless: where the tour's screenshots go
//   --screen WxH        screen size in pixels, e.g. 1536x2048
//   --frame-time S      headless: seconds per frame (default 1/60)
//   --seconds S         headless without a tour: how long to run (default 3)
//   --link URL          a deep link the app is opened with
//   --frame-stats FILE  write each frame's timing to FILE and sum it up at
//                       the end of the run (see FrameStatsRecorder.h)
//   --push-sender-key-file FILE
//                       headless: the push sender's key, which the tour's
//                       "push" step sends with; the app never reads it
//   --help              print the usage

#include "platform/base/Result.h"

#include <string>
#include <vector>

namespace brazzly::shell {

enum class ShellMode { Automatic, Window, Headless };

struct ShellOptions {
    ShellMode mode = ShellMode::Automatic;
    std::string tourFile;
    std::string shotsFolder;
    int screenWidth = 0; // 0: from the settings
    int screenHeight = 0;
    double frameTime = 1.0 / 60.0;
    double headlessSeconds = 3;
    std::string link;
    std::string frameStatsFile;
    std::string pushSenderKeyFile;
    bool showHelp = false;

    static platform::Result<ShellOptions> parse(const std::vector<std::string>& arguments);
    static std::string usage();
    // "1536x2048" into its two numbers, each 1 to 16384.
    static platform::Status parseScreenSize(const std::string& text, int& width, int& height);
};

} // namespace brazzly::shell
