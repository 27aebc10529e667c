#pragma once
// A real nginx on a loopback port in front of a test's instances, made from
// deploy/nginx/brazzly.conf: its upstream block (one `server` line per
// instance, with the committed line's parameters) and its proxy settings,
// served over plain HTTP (NginxFrontTest covers the TLS side of the file).
// Started and stopped by its PID.

#include "ChildProcess.h"

#include "platform/base/Result.h"

#include <memory>
#include <string>
#include <vector>

namespace brazzly::e2e {

class NginxUpstream {
public:
    // `folder` holds its config, temporary files and log; `port` is its own.
    static platform::Result<std::unique_ptr<NginxUpstream>> start(const std::string& folder, int port,
                                                                   const std::vector<int>& instancePorts);
    ~NginxUpstream();
    NginxUpstream(const NginxUpstream&) = delete;
    NginxUpstream& operator=(const NginxUpstream&) = delete;

    // The nginx.conf text for these ports, from the committed file's text.
    static platform::Result<std::string> configFor(const std::string& committed, const std::string& folder, int port,
                                                   const std::vector<int>& instancePorts);

    int port() const { return m_port; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::optional<int> stop();

private:
    NginxUpstream() = default;
    std::unique_ptr<ChildProcess> m_process;
    int m_port = 0;
};

} // namespace brazzly::e2e
