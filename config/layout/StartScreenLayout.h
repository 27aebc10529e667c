#pragma once
// The start screen (build index 0): the brand's name on a plain ground. It
// hands over to the main screen at once.
//
// FIXME: the timed splash with its fade comes with screen fitting.

namespace platform::ui {
class Scene;
}

namespace brazzly {

class StartScreenLayout {
public:
    static void build(platform::ui::Scene& scene);
};

} // namespace brazzly
