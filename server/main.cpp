// brazzly-server: the recipe server the app runs against.
//
// Prints the API's base URL on one line once it serves, then runs until
// SIGINT or SIGTERM and stops cleanly: requests in progress finish, the
// database is closed.

#include "server/RecipeServer.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <pthread.h>

namespace {

std::string besideExecutable(const char* name)
{
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return name;
    return (program.parent_path() / name).string();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto options = server::ServerOptions::parse(arguments, besideExecutable("catalogue"));
    if (!options) {
        std::fprintf(stderr, "brazzly-server: %s\n%s", options.errorText().c_str(),
                     server::ServerOptions::usage().c_str());
        return 2;
    }
    if (options->showHelp) {
        std::fputs(server::ServerOptions::usage().c_str(), stdout);
        return 0;
    }
    if (options->grantEditor || options->revokeEditor) {
        server::RecipeServer::Settings settings;
        settings.options = *options;
        auto changed = server::RecipeServer::changeEditorRole(std::move(settings));
        if (!changed) {
            std::fprintf(stderr, "brazzly-server: %s\n", changed.errorText().c_str());
            return 1;
        }
        std::printf("%s\n", changed->c_str());
        return 0;
    }
    // Without --console-web the pages beside the program, when there are any.
    if (!options->consoleWebFolder) {
        std::error_code error;
        if (std::filesystem::is_directory(besideExecutable("console-web"), error))
            options->consoleWebFolder = besideExecutable("console-web");
        else
            std::fprintf(stderr, "brazzly-server: no console pages beside the program: /console/ is off "
                                 "(--console-web DIR turns it on)\n");
    }

    // Block the stop signals before any thread starts, so every thread
    // inherits the mask and only sigwait below receives them. A shell that
    // starts us in the background leaves SIGINT ignored, and an ignored
    // signal never reaches sigwait, so both go back to their default first.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    server::RecipeServer::Settings settings;
    settings.options = *options;
    settings.log = server::RequestLog::toStandardError(options->logInterval);
    auto running = server::RecipeServer::start(std::move(settings));
    if (!running) {
        std::fprintf(stderr, "brazzly-server: %s\n", running.errorText().c_str());
        return 1;
    }
    std::printf("%s\n", (*running)->apiBaseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    std::fprintf(stderr, "brazzly-server: stopping (signal %d)\n", received);
    (*running)->stop();
    return 0;
}
