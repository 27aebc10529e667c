// The preferences file as the app finds it on disk: any bytes. What must
// hold: nothing throws or crashes, and values that were read, written back
// and read again are the same values (so a file the store accepted once
// stays readable after the next save).

#include "FuzzCheck.h"

#include "platform/prefs/PreferencesFile.h"

namespace {

using platform::PreferencesFile;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto values = PreferencesFile::parse(brazzly::fuzz::textOf(data, size));
    if (!values)
        return 0;
    const std::string written = PreferencesFile::format(*values);
    auto again = PreferencesFile::parse(written);
    FUZZ_CHECK(again.ok(), "the saved file does not read back: " + again.errorText() + "\n" + written);
    FUZZ_CHECK(again->size() == values->size(), "the saved file holds another number of keys:\n" + written);
    // NaN is unequal to itself, so values are compared by their written form.
    const std::string rewritten = PreferencesFile::format(*again);
    FUZZ_CHECK(rewritten == written, "values changed on the way round:\n" + written + "\n" + rewritten);
    return 0;
}
