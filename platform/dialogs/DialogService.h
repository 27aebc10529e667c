#pragma once
// Native dialogs: an alert with one button, a yes/no confirmation and a
// three-button rating dialog. Shown dialogs wait in a queue, front first;
// the window mode's overlay draws the front one and the headless driver
// answers it, both through answer().
//
// Callbacks never run inside answer(): they are posted to the runtime and
// run in step 1 of the next frame, on the main thread, wherever the answer
// came from. So a callback that opens another dialog, or a driver answering
// several in a row, never re-enters the code that answered.
//
// Main thread only.

#include "platform/base/Result.h"
#include "platform/dialogs/Dialog.h"

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Runtime;

class DialogService {
public:
    explicit DialogService(Runtime& runtime);

    // onClosed, if given, runs once the button was pressed.
    void showAlert(std::string title, std::string message, std::string button,
                   std::function<void()> onClosed = {});

    // onAnswer(true) for the yes button, onAnswer(false) for the no button.
    void showConfirmation(std::string title, std::string message, std::string yesButton, std::string noButton,
                          std::function<void(bool yes)> onAnswer);

    // onAnswer gets the index of the pressed button, 0 to 2, in the order
    // the buttons were given.
    void showRating(std::string title, std::string message, std::array<std::string, 3> buttons,
                    std::string storeIdentifier, std::function<void(int button)> onAnswer);

    // --- The side of the overlay and the driver ----------------------------

    // Dialogs waiting for an answer; the front one is the one on screen.
    const std::deque<Dialog>& pending() const { return m_pending; }
    bool hasPending() const { return !m_pending.empty(); }
    const Dialog* front() const { return m_pending.empty() ? nullptr : &m_pending.front(); }

    // Presses a button of the front dialog, by index or by its exact text
    // (the first button with that text). Fails when nothing is pending or no
    // such button exists; the dialog then stays.
    Status answer(int buttonIndex);
    Status answer(std::string_view buttonText);

    // Every dialog shown so far, answered or not, oldest first.
    const std::vector<Dialog>& history() const { return m_history; }

private:
    void show(Dialog dialog, std::function<void(int)> onAnswer);

    Runtime& m_runtime;
    int m_nextId = 1;
    std::deque<Dialog> m_pending;
    std::deque<std::function<void(int)>> m_callbacks; // beside m_pending
    std::vector<Dialog> m_history;
};

} // namespace platform
