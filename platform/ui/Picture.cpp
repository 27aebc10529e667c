/*
 * Reads the data shared by all copies of a handle, and answers for a null picture with ratio 1, an
 * empty image and an empty name.
 */
#include "platform/ui/Picture.h"

namespace platform::ui {

float Picture::aspectRatio() const
{
    if (!m_data || m_data->image.height <= 0)
        return 1.0f;
    return static_cast<float>(m_data->image.width) / static_cast<float>(m_data->image.height);
}

const Image& Picture::image() const
{
    static const Image none;
    return m_data ? m_data->image : none;
}

const std::string& Picture::name() const
{
    static const std::string none;
    return m_data ? m_data->name : none;
}

// Const because the handle itself stays the same; every copy sees the new texture. On a null
// picture the texture is freed on return.
void Picture::attachTexture(std::unique_ptr<PictureTexture> texture) const
{
    if (m_data)
        m_data->texture = std::move(texture);
}

} // namespace platform::ui
