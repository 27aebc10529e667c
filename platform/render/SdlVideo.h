#pragma once
// Holds SDL's video and event subsystems open for the window mode. The
// headless mode and the off-screen renderer do not need it.

#include "platform/base/Result.h"

#include <memory>

namespace platform::render {

class SdlVideo {
public:
    static Result<std::unique_ptr<SdlVideo>> start();
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

private:
    struct Token {};

public:
    explicit SdlVideo(Token) {}

private:
};

} // namespace platform::render
