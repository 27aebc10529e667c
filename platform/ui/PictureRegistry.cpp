#include "platform/ui/PictureRegistry.h"

#include <algorithm>

namespace platform::ui {

Picture PictureRegistry::add(Image image, std::string name)
{
    auto data = std::make_shared<Picture::Data>();
    data->id = m_nextId++;
    data->image = std::move(image);
    data->name = std::move(name);
    m_pictures.push_back(data);
    return Picture(std::move(data));
}

int PictureRegistry::releaseUnused()
{
    auto unused = [](const std::shared_ptr<Picture::Data>& data) { return data.use_count() == 1; };
    auto firstUnused = std::remove_if(m_pictures.begin(), m_pictures.end(), unused);
    int dropped = static_cast<int>(std::distance(firstUnused, m_pictures.end()));
    m_pictures.erase(firstUnused, m_pictures.end());
    return dropped;
}

std::size_t PictureRegistry::textureCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_pictures.begin(), m_pictures.end(), [](const auto& data) { return data->texture != nullptr; }));
}

std::size_t PictureRegistry::byteCount() const
{
    std::size_t total = 0;
    for (const auto& data : m_pictures)
        total += data->image.rgba.size();
    return total;
}

void PictureRegistry::attachTexture(const Picture& picture, std::unique_ptr<PictureTexture> texture)
{
    picture.attachTexture(std::move(texture));
}

} // namespace platform::ui
