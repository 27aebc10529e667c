#pragma once
// A loopback port whose connections complete but are never answered, as a
// database host that hangs does. Closing it resets every waiting caller,
// so a test can end an attempt that would otherwise wait for ever.

namespace brazzly::testing {

class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    void close();
    // Zero when no port could be had.
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace brazzly::testing
