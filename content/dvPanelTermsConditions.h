#pragma once
// A content page (About Us, Contact Us) loaded from the server.
//
// FIXME: loading and showing the page's rows is not built yet.

#include "app/dinevoPanel.h"

namespace brazzly {

class dvPanelTermsConditions : public dinevoPanel {
public:
    // Loads the page.
    void Setup();
};

} // namespace brazzly
