/*
 * Keeps the screen's size in step with its orientation and holds the per-orientation permissions.
 * The permissions are only stored and reported: setOrientation does not consult them, so a caller
 * that honours them asks isOrientationAllowed first.
 */
#include "platform/runtime/Device.h"

#include <utility>

namespace platform {

void Device::setScreenSize(int width, int height)
{
    m_screenWidth = width;
    m_screenHeight = height;
}

bool Device::isLandscape(Orientation orientation)
{
    return orientation == Orientation::LandscapeLeft || orientation == Orientation::LandscapeRight;
}

void Device::setOrientation(Orientation orientation)
{
    // Compared before m_orientation is overwritten, since the old value decides the swap. From
    // Portrait at 1080 x 2400, LandscapeLeft gives 2400 x 1080; going on to LandscapeRight leaves
    // that as it is.
    if (isLandscape(orientation) != isLandscape(m_orientation))
        std::swap(m_screenWidth, m_screenHeight);
    m_orientation = orientation;
}

bool Device::isOrientationAllowed(Orientation orientation) const
{
    switch (orientation) {
    case Orientation::Portrait:
        return m_allowed.portrait;
    case Orientation::PortraitUpsideDown:
        return m_allowed.portraitUpsideDown;
    case Orientation::LandscapeLeft:
        return m_allowed.landscapeLeft;
    case Orientation::LandscapeRight:
        return m_allowed.landscapeRight;
    }
    // Reached only by a value outside the four enumerators, which counts as not allowed.
    return false;
}

void Device::setOrientationAllowed(Orientation orientation, bool allowed)
{
    switch (orientation) {
    case Orientation::Portrait:
        m_allowed.portrait = allowed;
        break;
    case Orientation::PortraitUpsideDown:
        m_allowed.portraitUpsideDown = allowed;
        break;
    case Orientation::LandscapeLeft:
        m_allowed.landscapeLeft = allowed;
        break;
    case Orientation::LandscapeRight:
        m_allowed.landscapeRight = allowed;
        break;
    }
}

} // namespace platform
