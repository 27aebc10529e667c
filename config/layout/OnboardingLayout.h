#pragma once
// The onboarding: a template of introduction pages, scrolled sideways,
// kept inactive until the start sequence copies it into its parent. Every
// page can leave it.

namespace platform::ui {
class SceneObject;
}

namespace brazzly {

class OnboardingLayout {
public:
    // Builds the template under `templates` and returns it.
    static platform::ui::SceneObject& buildTemplate(platform::ui::SceneObject& templates);
};

} // namespace brazzly
