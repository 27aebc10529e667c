#pragma once
// The texts of the recipe details panel that follow from the recipe alone:
// how the title splits over the two title texts and how a number of
// minutes reads in the timing slots. Free of the screen, so the panel and
// the server's console show the same.

#include <array>
#include <string>

namespace brazzly {

class recipeDetailsText {
public:
    // Title texts 0 and 1 of a two-text title: a one-word name fills text
    // 0 alone (text 1 hidden); otherwise text 0 is the first word and text
    // 1 the other words in capitals, each after a space and one after the
    // last.
    struct Title {
        std::string first;
        std::string second;
        bool secondShown = false;
    };
    static Title TwoLineTitle(const std::string& n);
    // A one-text title: the name in capitals.
    static std::string OneLineTitle(const std::string& n);

    // One timing slot (days, hours or minutes). `unit` empty: the slot is
    // not written; `shown` false: it is hidden.
    struct Slot {
        int number = 0;
        std::string unit;
        bool shown = false;
    };
    // Days, hours and minutes of `tm` minutes.
    static std::array<Slot, 3> Timing(int tm);
    // The shown slots as one text: "1 hr 30 mins".
    static std::string TimingText(int tm);
};

} // namespace brazzly
