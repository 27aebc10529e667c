#pragma once
// What a renderer keeps for one picture on its side (a GPU texture). The
// renderer derives from this and frees its resource in the destructor; the
// picture owns it and lets it go with the picture.

namespace platform::ui {

class PictureTexture {
public:
    virtual ~PictureTexture() = default;
};

} // namespace platform::ui
