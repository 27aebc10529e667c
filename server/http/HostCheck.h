#pragma once
// The host names the server answers for. A page on a stranger's site that
// points its own name at 127.0.0.1 (DNS rebinding) still sends its own name
// in Host, so checking the name keeps such pages away from everything the
// server serves on loopback, the development pages included.
//
// Names compare without the port and without letter case. "*" lets every
// name through, for operators who check names in a proxy in front.

#include <string>
#include <string_view>
#include <vector>

namespace server::http {

class HostCheck {
public:
    HostCheck() = default;
    explicit HostCheck(std::vector<std::string> names);

    // localhost, the 127.0.0.0/8 addresses and ::1.
    static bool isLoopbackName(std::string_view name);
    // The name part of a Host value: "Example.com:8080" is "example.com",
    // "[::1]:80" is "::1". Empty when the value is not a host, or its port
    // is not a port number ("127.0.0.1:abc").
    static std::string nameOf(std::string_view hostValue);

    // Loopback names always pass; others only when listed.
    bool allows(std::string_view hostValue) const;

private:
    static bool isPort(std::string_view text);

    std::vector<std::string> m_names;
    bool m_anyName = false;
};

} // namespace server::http
