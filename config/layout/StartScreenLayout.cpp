#include "config/layout/StartScreenLayout.h"

#include "config/layout/LayoutKit.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/Scene.h"
#include "platform/ui/Text.h"

namespace brazzly {

void StartScreenLayout::build(platform::ui::Scene& scene)
{
    auto& canvas = scene.createRoot("StartCanvas");
    auto& scaler = canvas.addComponent<platform::ui::CanvasScaler>();
    scaler.setReferenceResolution({LayoutKit::canvasWidth, LayoutKit::canvasHeight});
    LayoutKit::background(canvas, LayoutKit::charcoal);
    LayoutKit::label(canvas, "Brand", "BRAZZLY", 120, platform::ui::Alignment::MiddleCenter,
                     LayoutKit::Color::white());
    scene.runtime().loadScreen(1);
}

} // namespace brazzly
