#include "server/ServerOptions.h"

#include "server/FormFields.h"

#include <string_view>

namespace server {

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

platform::Result<std::string> checkedPublicUrl(std::string url)
{
    if (!startsWith(url, "http://") && !startsWith(url, "https://"))
        return platform::makeError("--public-url must start with http:// or https://");
    std::size_t hostStart = url.find("://") + 3;
    if (hostStart >= url.size() || url[hostStart] == '/')
        return platform::makeError("--public-url needs a host");
    // Paths are appended with their own leading "/".
    while (url.size() > hostStart + 1 && url.back() == '/')
        url.pop_back();
    return url;
}

} // namespace

platform::Result<ServerOptions> ServerOptions::parse(const std::vector<std::string>& arguments,
                                                     const std::string& defaultCatalogue)
{
    ServerOptions options;
    options.catalogueFolder = defaultCatalogue;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string flag = arguments[i];
        std::optional<std::string> value;
        if (auto equals = flag.find('='); startsWith(flag, "--") && equals != std::string::npos) {
            value = flag.substr(equals + 1);
            flag = flag.substr(0, equals);
        }
        if (flag == "--help" || flag == "-h") {
            options.showHelp = true;
            continue;
        }
        if (!value) {
            if (i + 1 >= arguments.size())
                return platform::makeError(flag + " needs a value");
            value = arguments[++i];
        }
        if (flag == "--host") {
            if (value->empty())
                return platform::makeError("--host needs an address");
            options.host = *value;
        } else if (flag == "--port") {
            auto port = FormFields::toInteger(*value);
            if (!port || *port < 0 || *port > 65535)
                return platform::makeError("--port must be a number from 0 to 65535");
            options.port = *port;
        } else if (flag == "--data") {
            if (value->empty())
                return platform::makeError("--data needs a folder");
            options.dataFolder = *value;
        } else if (flag == "--public-url") {
            auto url = checkedPublicUrl(*value);
            if (!url)
                return url.error();
            options.publicUrl = *url;
        } else if (flag == "--api-key-file") {
            if (value->empty())
                return platform::makeError("--api-key-file needs a file");
            options.apiKeyFile = *value;
        } else if (flag == "--catalogue") {
            if (value->empty())
                return platform::makeError("--catalogue needs a folder");
            options.catalogueFolder = *value;
        } else {
            return platform::makeError("unknown option " + flag + " (try --help)");
        }
    }
    if (!options.showHelp && options.dataFolder.empty())
        return platform::makeError("--data DIR is required (where the database, pictures and key live)");
    return options;
}

std::string ServerOptions::usage()
{
    return "usage: brazzly-server --data DIR [options]\n"
           "  --host HOST          address to listen on (default 127.0.0.1)\n"
           "  --port N             port to listen on, 0 picks a free one (default 8080)\n"
           "  --data DIR           folder of the database, pictures and API key\n"
           "  --public-url URL     address put in front of picture paths in answers\n"
           "                       (default http://HOST:PORT)\n"
           "  --api-key-file FILE  read the API key from FILE instead of DIR/api.key\n"
           "  --catalogue DIR      sample catalogue loaded at first start\n"
           "                       (default: the catalogue folder beside the program)\n"
           "Prints the API's base URL on one line once it is ready; stops on SIGINT or SIGTERM.\n";
}

std::string ServerOptions::publicUrlFor(int boundPort) const
{
    if (publicUrl)
        return *publicUrl;
    std::string shownHost = host;
    if (shownHost == "0.0.0.0")
        shownHost = "127.0.0.1";
    else if (shownHost == "::")
        shownHost = "::1";
    if (shownHost.find(':') != std::string::npos)
        shownHost = "[" + shownHost + "]";
    return "http://" + shownHost + ":" + std::to_string(boundPort);
}

} // namespace server
