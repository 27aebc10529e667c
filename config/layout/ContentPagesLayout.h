#pragma once
// The content pages and the feedback survey: the About Us page, the Contact
// Us page with the FAQ under it, the survey overlay, and the dimming labels
// of the menu buttons that open them.
//
// The server's rows fill a page's text fields in order and its link rows
// the link buttons' slots in order; filling stops when the text fields run
// out, so each page ends in a text field of its own (a closing line, the
// FAQ's heading) that lets the last link rows be read.

#include <string>

namespace platform::ui {
class Button;
class SceneObject;
} // namespace platform::ui

namespace brazzly {

class dvPanelTermsConditions;
class survey;

class ContentPagesLayout {
public:
    enum class Page { AboutUs, ContactUs };

    // Fills the scrolling `body` of the panel object `panel` with the page
    // and attaches the page's component.
    static dvPanelTermsConditions& page(platform::ui::SceneObject& panel, platform::ui::SceneObject& body, int id,
                                        int navButton, Page which);

    // The survey overlay over the whole canvas, waiting off screen.
    static survey& buildSurvey(platform::ui::SceneObject& canvas);

    // What the menu's survey button does.
    static void openSurvey();

    // Makes the label of a menu button dim when pressed and then run the
    // main manager's `operation`.
    static void menuLabel(platform::ui::Button& button, std::string operation);
};

} // namespace brazzly
