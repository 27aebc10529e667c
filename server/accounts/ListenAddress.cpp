/*
 * Resolves a host name and judges the addresses found. Both public methods share one blocking
 * lookup, which turns an empty result into an error, so they can count on at least one address.
 */
#include "server/accounts/ListenAddress.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace server::accounts {

namespace {

namespace ip = boost::asio::ip;

bool isLoopbackAddress(const ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return ip::make_address_v4(ip::v4_mapped, address.to_v6()).is_loopback();
    return address.is_loopback();
}

platform::Result<ip::tcp::resolver::results_type> lookUp(const std::string& host)
{
    boost::asio::io_context context;
    ip::tcp::resolver resolver(context);
    boost::system::error_code error;
    // Only the address matters, so port 0 stands in, and numeric_service avoids a lookup of
    // service names.
    auto found = resolver.resolve(host, "0", ip::tcp::resolver::passive | ip::tcp::resolver::numeric_service, error);
    if (error || found.empty())
        return platform::makeError("cannot resolve " + host + ": " + (error ? error.message() : "no address"));
    return found;
}

} // namespace

platform::Result<std::string> ListenAddress::resolve(const std::string& host)
{
    auto found = lookUp(host);
    if (!found)
        return found.error();
    return found->begin()->endpoint().address().to_string();
}

bool ListenAddress::isLoopback(const std::string& host)
{
    if (host.empty())
        return false;
    auto found = lookUp(host);
    if (!found)
        return false;
    // One address outside loopback is enough to say no.
    for (const auto& entry : *found)
        if (!isLoopbackAddress(entry.endpoint().address()))
            return false;
    return true;
}

} // namespace server::accounts
