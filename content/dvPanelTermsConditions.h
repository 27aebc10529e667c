#pragma once
// A content page (About Us, Contact Us) whose texts the brand edits on the
// server. Each opening asks the server for the page's rows and writes them,
// in order, into the page's text fields; rows tagged "url" become the
// addresses of the page's link buttons instead. Until the answer arrives,
// and when it fails, the page keeps the texts it showed.

#include "api/contentRows.h"
#include "app/dinevoPanel.h"
#include "platform/runtime/Sequence.h"

#include <string>
#include <vector>

namespace platform::ui {
class SceneObject;
class Text;
} // namespace platform::ui

namespace brazzly {

class dvPanelTermsConditions : public dinevoPanel {
public:
    // The page's text fields, in reading order (layout data).
    std::vector<platform::ui::Text*> _content;
    // Link addresses; slot k belongs to the page's k-th link button (the
    // layout gives the number of slots).
    std::vector<std::string> _sociallinks;
    // The page's name on the server (layout data).
    std::string page;
    // A bar with a back button, shown only while nobody is signed in
    // (layout data, optional).
    platform::ui::SceneObject* _backBTNPNL = nullptr;
    // The last answer.
    contentRows rows;

    // Loads the page; run each time it opens.
    void Setup();
    platform::Sequence GetContent();
    // Opens the address of link slot v, if it holds one.
    void OpenSocial(int v);
    // Writes the rows into the page from row i, text field j and link slot k
    // on, until the rows or the text fields run out.
    void FillContent(int i, int j, int k);
};

} // namespace brazzly
