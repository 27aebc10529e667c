// Tour scripts: any bytes. What must hold: nothing throws or crashes; every
// step read carries what the runner can carry out (a screenshot name that
// stays in the shots folder, amounts that fit the frames and pixels they
// become); and
// the steps, written back the way the tour's log shows them, read back as
// the same steps.

#include "FuzzCheck.h"

#include "shell/TourParser.h"

#include <climits>
#include <cmath>

namespace {

using brazzly::fuzz::shown;
using namespace brazzly::shell;

bool sameStep(const TourStep& a, const TourStep& b)
{
    return a.action == b.action && a.text == b.text && a.recipe == b.recipe && a.amount == b.amount
        && a.direction == b.direction && a.startsOnPath == b.startsOnPath;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string script(brazzly::fuzz::textOf(data, size));
    auto steps = TourParser::parse(script);
    if (!steps)
        return 0;

    std::string written;
    for (const TourStep& step : *steps) {
        // The runner turns amounts into whole frames and pixels: even at a
        // thousand frames a second they must fit an int.
        FUZZ_CHECK(std::isfinite(step.amount) && step.amount >= 0 && step.amount * 1000 < INT_MAX, describe(step));
        if (step.action == TourAction::Screenshot) {
            FUZZ_CHECK(step.text.find('/') == std::string::npos && !step.text.starts_with("."),
                       "shot name " + shown(step.text));
        }
        if (step.action == TourAction::Type)
            FUZZ_CHECK(describeMasked(step) == "type ******", "a typed text shows: " + describeMasked(step));
        written += describe(step) + "\n";
    }

    auto again = TourParser::parse(written);
    FUZZ_CHECK(again.ok(), "the steps as written do not read back: " + again.errorText() + "\n" + shown(written));
    FUZZ_CHECK(again->size() == steps->size(), "another number of steps:\n" + shown(written));
    for (std::size_t i = 0; i < steps->size(); ++i)
        FUZZ_CHECK(sameStep((*steps)[i], (*again)[i]),
                   "step " + std::to_string(i + 1) + " " + shown(describe((*steps)[i])) + " reads back as "
                       + shown(describe((*again)[i])));
    return 0;
}
