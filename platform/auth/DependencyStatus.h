#pragma once
// What AuthClient::checkDependencies reports in AuthResult::dependencyStatus.

namespace platform::DependencyStatus {

// The account service answered its health check.
inline constexpr int available = 0;
// No answer: not running, wrong address, no network.
inline constexpr int unreachable = 1;
// Something answered, but not as a healthy account service.
inline constexpr int unavailable = 2;

} // namespace platform::DependencyStatus
