/*
 * Keeps one shared handle to each picture and frees those that no one else holds: all at once, one
 * by request, or oldest first when the pixels pass the memory limit. Each way goes through
 * letGo(), which takes the bytes off the total and collects the pixels, and then dispose(), which
 * hands them on in one batch. The list stays sorted by id, because ids rise and pictures are added
 * at the end.
 */
#include "platform/ui/PictureRegistry.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Any shared handle: nothing but the registry holds it.
template <class Data>
bool onlyHeldHere(const std::shared_ptr<Data>& data)
{
    return data.use_count() == 1;
}

} // namespace

Picture PictureRegistry::add(Image image, std::string name)
{
    auto data = std::make_shared<Picture::Data>();
    data->id = m_nextId++;
    data->image = std::move(image);
    data->name = std::move(name);
    // Read from `data`, as `image` has been moved from.
    m_bytes += data->image.rgba.size();
    m_pictures.push_back(data);
    // The new picture is held by `data` here, so it is never the one let go.
    keepWithinLimit();
    return Picture(std::move(data));
}

int PictureRegistry::releaseUnused()
{
    // Held pictures go to the front. The partition must be stable to keep the list in id order,
    // which releaseNow() searches by.
    auto firstUnused = std::stable_partition(m_pictures.begin(), m_pictures.end(),
                                             [](const auto& data) { return !onlyHeldHere(data); });
    int dropped = static_cast<int>(std::distance(firstUnused, m_pictures.end()));
    std::vector<std::vector<std::uint8_t>> pixels;
    for (auto it = firstUnused; it != m_pictures.end(); ++it)
        letGo(*it, pixels);
    m_pictures.erase(firstUnused, m_pictures.end());
    dispose(std::move(pixels));
    return dropped;
}

bool PictureRegistry::releaseNow(Picture picture)
{
    // The id is read before the handle is dropped, and the handle is dropped before the count is
    // tested; otherwise this very handle would count as a holder.
    std::uint64_t id = picture.id();
    picture.m_data.reset();
    // Oldest first is also by id.
    auto it = std::lower_bound(m_pictures.begin(), m_pictures.end(), id,
                               [](const auto& data, std::uint64_t wanted) { return data->id < wanted; });
    if (id == 0 || it == m_pictures.end() || (*it)->id != id || !onlyHeldHere(*it))
        return false;
    std::vector<std::vector<std::uint8_t>> pixels;
    letGo(*it, pixels);
    m_pictures.erase(it);
    dispose(std::move(pixels));
    return true;
}

void PictureRegistry::letGo(std::shared_ptr<Picture::Data>& data, std::vector<std::vector<std::uint8_t>>& pixels)
{
    // The size must be taken before the pixels are moved out. The slot is left null, so the caller
    // has to remove it from the list.
    m_bytes -= data->image.rgba.size();
    data->texture.reset();
    pixels.push_back(std::move(data->image.rgba));
    data.reset();
}

void PictureRegistry::dispose(std::vector<std::vector<std::uint8_t>> pixels)
{
    // Without a disposer the pixels are freed as the parameter goes out of scope.
    if (m_disposer && !pixels.empty())
        m_disposer(std::move(pixels));
}

void PictureRegistry::setMemoryLimit(std::size_t bytes)
{
    m_memoryLimit = bytes;
    keepWithinLimit();
}

void PictureRegistry::keepWithinLimit()
{
    if (m_bytes <= m_memoryLimit)
        return;
    std::vector<std::vector<std::uint8_t>> pixels;
    auto keep = m_pictures.begin();
    for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
        // The total is tested again for each picture, so releasing stops once the rest fits. With
        // a limit of 100 and pictures of 60 (held), 30 and 30 (unheld), the first 30 goes, leaving
        // 90, and the second stays.
        if (m_bytes > m_memoryLimit && onlyHeldHere(*it)) {
            letGo(*it, pixels);
            continue;
        }
        // Closes the gaps left by released pictures without changing the order.
        if (keep != it)
            *keep = std::move(*it);
        ++keep;
    }
    m_pictures.erase(keep, m_pictures.end());
    dispose(std::move(pixels));
}

std::size_t PictureRegistry::textureCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_pictures.begin(), m_pictures.end(), [](const auto& data) { return data->texture != nullptr; }));
}

void PictureRegistry::attachTexture(const Picture& picture, std::unique_ptr<PictureTexture> texture)
{
    picture.attachTexture(std::move(texture));
}

} // namespace platform::ui
