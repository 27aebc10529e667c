#pragma once
// One native dialog as the user sees it: its texts and buttons in display
// order. The dialog service keeps these; the overlay renderer draws the
// front one, and the headless driver reads and answers them.

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class DialogKind {
    Alert,        // one button
    Confirmation, // yes button, then no button
    Rating,       // three buttons
};

struct Dialog {
    int id = 0; // unique within one DialogService, rising
    DialogKind kind = DialogKind::Alert;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    // The rating dialog is handed the app's store identifier; the dialogs
    // we draw have no use for it, but tests can check that it was passed.
    std::string storeIdentifier;
    // Set once a button was pressed: its index in buttons.
    std::optional<int> answer;
};

} // namespace platform
