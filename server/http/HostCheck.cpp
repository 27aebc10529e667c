/*
 * Decides whether a Host value may be answered by cutting it down to a bare lower-case name and
 * looking that up. Configured names and request values both go through nameOf, so the two sides
 * compare as plain strings. An empty result marks an unusable value: the constructor leaves it out
 * of the list, and allows refuses it unless "*" was configured.
 */
#include "server/http/HostCheck.h"

#include "platform/base/PlainText.h"

#include <algorithm>

#include <arpa/inet.h>

namespace server::http {

HostCheck::HostCheck(std::vector<std::string> names)
{
    for (std::string& name : names) {
        if (name == "*") {
            m_anyName = true;
            continue;
        }
        std::string plain = nameOf(name);
        if (!plain.empty())
            m_names.push_back(std::move(plain));
    }
}

bool HostCheck::isPort(std::string_view text)
{
    // At most five digits reach std::stoul, so it can neither throw nor overflow; "65536" passes
    // here and fails the range test below.
    if (text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return text.empty() || std::stoul(std::string(text)) <= 65535;
}

bool HostCheck::isLoopbackName(std::string_view name)
{
    if (name == "localhost" || name == "::1")
        return true;
    in_addr address{};
    std::string text(name);
    return inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::string HostCheck::nameOf(std::string_view hostValue)
{
    std::string_view name = hostValue;
    std::string_view port;
    bool hasPort = false;
    // "[::1]:80" leaves ":80" after the bracket, giving port "80" and name "::1".
    if (!name.empty() && name.front() == '[') {
        std::size_t close = name.find(']');
        if (close == std::string_view::npos)
            return {};
        std::string_view rest = name.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return {};
        hasPort = !rest.empty();
        port = hasPort ? rest.substr(1) : rest;
        name = name.substr(1, close - 1);
    } else if (std::size_t colon = name.find(':'); colon != std::string_view::npos) {
        // A second colon means an IPv6 address without brackets, where the port cannot be told
        // apart; configured names need the brackets too.
        if (name.find(':', colon + 1) != std::string_view::npos)
            return {};
        hasPort = true;
        port = name.substr(colon + 1);
        name = name.substr(0, colon);
    }
    // A port is digits only (none at all is allowed), at most 65535.
    if (hasPort && !isPort(port))
        return {};
    // "example.com." names the same host as "example.com"; an empty label
    // anywhere else ("..", ".example.com", "a..b") names none.
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    // One final dot is already gone, so a dot still at the end means "a..".
    const bool emptyLabel = !name.empty() && (name.front() == '.' || name.back() == '.' ||
                                              name.find("..") != std::string_view::npos);
    bool usable = !name.empty() && !emptyLabel && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == ':' || c == '_';
    });
    return usable ? platform::asciiLowerCase(std::string(name)) : std::string();
}

bool HostCheck::allows(std::string_view hostValue) const
{
    if (m_anyName)
        return true;
    std::string name = nameOf(hostValue);
    if (name.empty())
        return false;
    return isLoopbackName(name) || std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

} // namespace server::http
