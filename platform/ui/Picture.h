#pragma once
// A handle to a picture: shared, counted, cheap to copy. Made by the
// PictureRegistry from a decoded Image; a default-made Picture is "no
// picture". Widgets and app members hold pictures; the registry frees a
// picture (and the renderer's texture of it) in releaseUnused() once nothing
// else holds it.

#include "platform/image/Image.h"
#include "platform/ui/PictureTexture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::ui {

class Picture {
public:
    Picture() = default;

    bool isNull() const { return !m_data; }
    explicit operator bool() const { return !isNull(); }

    int width() const { return m_data ? m_data->image.width : 0; }
    int height() const { return m_data ? m_data->image.height : 0; }
    // Width over height; 1 for no picture.
    float aspectRatio() const;
    const Image& image() const;
    // Where it came from, for debug lines and tours ("images/12/ribs.jpg").
    const std::string& name() const;
    // Unique per picture for the life of the program; 0 for no picture.
    std::uint64_t id() const { return m_data ? m_data->id : 0; }

    // The renderer's texture of this picture, if it made one.
    PictureTexture* texture() const { return m_data ? m_data->texture.get() : nullptr; }
    void attachTexture(std::unique_ptr<PictureTexture> texture) const;

    bool operator==(const Picture& other) const { return m_data == other.m_data; }

private:
    friend class PictureRegistry;
    struct Data {
        std::uint64_t id = 0;
        Image image;
        std::string name;
        std::unique_ptr<PictureTexture> texture;
    };
    explicit Picture(std::shared_ptr<Data> data) : m_data(std::move(data)) {}

    std::shared_ptr<Data> m_data;
};

} // namespace platform::ui
