/*
 * Words a recipe's name and cooking minutes for display; TimingText joins the slots that Timing
 * fills, so both follow the same rules for hiding a part.
 */
#include "browse/recipeDetailsText.h"

#include "platform/base/PlainText.h"
#include "platform/text/UnicodeCase.h"

#include <vector>

namespace brazzly {

recipeDetailsText::Title recipeDetailsText::TwoLineTitle(const std::string& n)
{
    std::vector<std::string> pieces = platform::splitAtSpaces(n);
    // A single piece returns `n` itself, with its case unchanged.
    if (pieces.size() <= 1)
        return {n, "", false};
    // "Beef and ale" gives "Beef" and " AND ALE ".
    std::string rest = " ";
    for (std::size_t k = 1; k < pieces.size(); ++k)
        rest += pieces[k] + " ";
    return {pieces[0], platform::UnicodeCase::upper(rest), true};
}

std::string recipeDetailsText::OneLineTitle(const std::string& n)
{
    return platform::UnicodeCase::upper(n);
}

std::array<recipeDetailsText::Slot, 3> recipeDetailsText::Timing(int tm)
{
    std::array<Slot, 3> slots{};
    Slot& days = slots[0];
    Slot& hours = slots[1];
    Slot& minutes = slots[2];
    // Under an hour the minutes show even at 0, so TimingText gives "0 mins" rather than an empty
    // text.
    if (tm < 60) {
        minutes = {tm, "mins", true};
        return slots;
    }
    int rest = tm;
    // 1530 minutes: 1 day, leaving 90, which becomes 1 hr and 30 mins below.
    if (tm >= 1440) {
        int dayCount = tm / 1440;
        days = {dayCount, dayCount == 1 ? "day" : "days", true};
        rest = tm - dayCount * 1440;
    }
    // Below a day the hours are at least 1; from a day on, none hide them.
    int hourCount = rest / 60;
    hours = {hourCount, hourCount == 1 ? "hr" : "hrs", hourCount != 0};
    int minuteCount = rest % 60;
    minutes = {minuteCount, minuteCount == 1 ? "min" : "mins", minuteCount != 0};
    return slots;
}

std::string recipeDetailsText::TimingText(int tm)
{
    std::string text;
    for (const Slot& slot : Timing(tm)) {
        // Skipping hidden slots turns 1445 into "1 day 5 mins".
        if (!slot.shown)
            continue;
        text += (text.empty() ? "" : " ") + std::to_string(slot.number) + " " + slot.unit;
    }
    return text;
}

} // namespace brazzly
