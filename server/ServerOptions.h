#pragma once
// The server's settings, from the command line:
//
//   --host HOST          address to listen on (127.0.0.1)
//   --port N             port to listen on; 0 picks a free one (8080)
//   --data DIR           database, pictures and key file (required)
//   --public-url URL     what answers put in front of picture paths
//                        (http://HOST:PORT of the bound socket)
//   --api-key-file FILE  use this key instead of DIR/api.key
//   --catalogue DIR      the sample catalogue read at first start
//                        (the "catalogue" folder beside the executable)
//
// Both "--flag value" and "--flag=value" are accepted.

#include "platform/base/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string dataFolder;
    std::optional<std::string> publicUrl;
    std::optional<std::string> apiKeyFile;
    std::string catalogueFolder;
    bool showHelp = false;

    // The arguments after the program name. `defaultCatalogue` fills
    // catalogueFolder when --catalogue is not given.
    static platform::Result<ServerOptions> parse(const std::vector<std::string>& arguments,
                                                 const std::string& defaultCatalogue);

    static std::string usage();

    // The address that answers put in front of "/media/..." and "/api":
    // --public-url when given, otherwise built from the host and the port
    // actually bound (a wildcard host becomes the loopback address, which
    // is at least reachable from this machine).
    std::string publicUrlFor(int boundPort) const;

    static constexpr const char* apiPrefix = "/api";
    static constexpr const char* mediaPrefix = "/media/";
};

} // namespace server
