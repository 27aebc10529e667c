#include "platform/files/UniqueFd.h"

#include <unistd.h>

namespace platform {

bool UniqueFd::close()
{
    if (m_fd < 0)
        return true;
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    int result = ::close(std::exchange(m_fd, -1));
    return result == 0;
}

void UniqueFd::reset()
{
    close();
}

} // namespace platform
