#pragma once
// Children left to right. See Stack.h.

#include "platform/ui/Stack.h"

namespace platform::ui {

class HorizontalStack : public Stack {
public:
    HorizontalStack() : Stack(0) {}
    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<HorizontalStack>(*this); }
};

} // namespace platform::ui
