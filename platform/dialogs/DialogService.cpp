/*
 * Queues dialogs and answers them in the order they were shown. The three public show functions
 * turn their caller's callback into one that takes a button index; show() then files the dialog in
 * the history and in the queue of pending ones. An answer goes to the front dialog only, is noted
 * in the history and reaches the callback through the runtime. A refused answer changes nothing,
 * so the dialog keeps waiting.
 */
#include "platform/dialogs/DialogService.h"

#include "platform/runtime/Runtime.h"

#include <algorithm>

namespace platform {

DialogService::DialogService(Runtime& runtime) : m_runtime(runtime) {}

void DialogService::showAlert(std::string title, std::string message, std::string button,
                              std::function<void()> onClosed)
{
    Dialog dialog;
    dialog.kind = DialogKind::Alert;
    dialog.title = std::move(title);
    dialog.message = std::move(message);
    dialog.buttons = {std::move(button)};
    // The wrapper is never empty itself, so a missing onClosed has to be caught inside it.
    show(std::move(dialog), [onClosed = std::move(onClosed)](int) {
        if (onClosed)
            onClosed();
    });
}

void DialogService::showConfirmation(std::string title, std::string message, std::string yesButton,
                                     std::string noButton, std::function<void(bool yes)> onAnswer)
{
    Dialog dialog;
    dialog.kind = DialogKind::Confirmation;
    dialog.title = std::move(title);
    dialog.message = std::move(message);
    dialog.buttons = {std::move(yesButton), std::move(noButton)};
    show(std::move(dialog), [onAnswer = std::move(onAnswer)](int button) {
        // Yes is put first in buttons, so index 0 gives true and index 1 false.
        if (onAnswer)
            onAnswer(button == 0);
    });
}

void DialogService::showRating(std::string title, std::string message, std::array<std::string, 3> buttons,
                               std::string storeIdentifier, std::function<void(int button)> onAnswer)
{
    Dialog dialog;
    dialog.kind = DialogKind::Rating;
    dialog.title = std::move(title);
    dialog.message = std::move(message);
    dialog.buttons.assign(std::make_move_iterator(buttons.begin()), std::make_move_iterator(buttons.end()));
    dialog.storeIdentifier = std::move(storeIdentifier);
    show(std::move(dialog), std::move(onAnswer));
}

void DialogService::show(Dialog dialog, std::function<void(int)> onAnswer)
{
    // The id is set before the dialog is copied, so the history entry and the pending one share it
    // and answer() can match them.
    dialog.id = m_nextId++;
    m_history.push_back(dialog);
    m_pending.push_back(std::move(dialog));
    // m_callbacks runs parallel to m_pending: both are pushed and popped together, or answers
    // would reach the wrong caller.
    m_callbacks.push_back(std::move(onAnswer));
}

Status DialogService::answer(int buttonIndex)
{
    if (m_pending.empty())
        return makeError("no dialog is waiting for an answer");
    const Dialog& dialog = m_pending.front();
    // With three buttons, 0 to 2 pass while -1 and 3 are refused.
    if (buttonIndex < 0 || buttonIndex >= static_cast<int>(dialog.buttons.size()))
        return makeError("the dialog \"" + dialog.title + "\" has no button " + std::to_string(buttonIndex));

    auto recorded = std::find_if(m_history.begin(), m_history.end(),
                                 [&](const Dialog& shown) { return shown.id == dialog.id; });
    if (recorded != m_history.end())
        recorded->answer = buttonIndex;

    // Taken out before the pops, which also end the life of what `dialog` refers to. As the
    // callback is posted, it finds the queue already moved on and may show another dialog.
    std::function<void(int)> callback = std::move(m_callbacks.front());
    m_pending.pop_front();
    m_callbacks.pop_front();
    if (callback)
        m_runtime.post([callback = std::move(callback), buttonIndex] { callback(buttonIndex); });
    return Status::success();
}

Status DialogService::answer(std::string_view buttonText)
{
    if (m_pending.empty())
        return makeError("no dialog is waiting for an answer");
    const auto& buttons = m_pending.front().buttons;
    auto found = std::find(buttons.begin(), buttons.end(), buttonText);
    if (found == buttons.end()) {
        std::string choices;
        for (const auto& button : buttons)
            choices += (choices.empty() ? "\"" : ", \"") + button + "\"";
        return makeError("the dialog \"" + m_pending.front().title + "\" has no button \"" +
                         std::string(buttonText) + "\"; its buttons are " + choices);
    }
    // The position found is the index: "No" in {"Yes", "No"} gives 1. If two buttons share a text,
    // the first is pressed.
    return answer(static_cast<int>(found - buttons.begin()));
}

} // namespace platform
