/*
 * Starts SDL's video and event subsystems and returns an owner whose destruction shuts them down.
 */
#include "platform/render/SdlVideo.h"

#include <SDL2/SDL.h>

#include <string>

namespace platform::render {

Result<std::unique_ptr<SdlVideo>> SdlVideo::start()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return makeError(std::string("cannot start SDL's video: ") + SDL_GetError());
    return std::make_unique<SdlVideo>(Token{});
}

SdlVideo::~SdlVideo()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // Ends all of SDL, so windows and renderers must be destroyed before this object.
    SDL_Quit();
}

} // namespace platform::render
