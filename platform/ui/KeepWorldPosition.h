#pragma once

namespace platform::ui {

// SceneObject::setParent: keep the object where it is on screen (its
// anchored position and rotation change), or keep its anchored values (it
// moves with its new parent).
enum class KeepWorldPosition { No, Yes };

} // namespace platform::ui
