#pragma once
// Children top to bottom. See Stack.h.

#include "platform/ui/Stack.h"

namespace platform::ui {

class VerticalStack : public Stack {
public:
    VerticalStack() : Stack(1) {}
    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<VerticalStack>(*this); }
};

} // namespace platform::ui
