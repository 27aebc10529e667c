/*
 * Checks which addresses may go to the desktop's opener program and how that program is started.
 * FakeOpener takes the program's place with a shell script that records its arguments in a
 * temporary folder, so the tests read back what a real program would have been given. The opener
 * is tested alone first, then through SystemServices, where the setting, the address check and a
 * failed start each decide whether a request counts as handed over.
 */
#include "platform/system/DesktopOpener.h"
#include "platform/system/SystemServices.h"

#include "platform/files/Files.h"
#include "platform/runtime/Runtime.h"
#include "tests/platform/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace platform {
namespace {

struct AddressCase {
    const char* address;
    bool openable;
};

TEST(DesktopOpener, HandsOverOnlyWebAndMailAddresses)
{
    // The scheme is compared without regard to letter case, but nothing is trimmed: the leading
    // space alone makes the last address fail. A text such as --help could be read as an option by
    // the started program.
    const AddressCase cases[] = {
        {"https://shop.example.org/collections/all-items", true},
        {"http://example.org/", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"mailto:hello@example.org?subject=Contact%20Brazzly", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"brazzly://recipe?id=34", false},
        {"--help", false},
        {"https:", false},
        {"", false},
        {" https://example.org/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopOpener::isOpenable(c.address), c.openable) << "\"" << c.address << "\"";
}

// A stand-in for xdg-open that writes each argument it got on its own line.
class FakeOpener {
public:
    FakeOpener()
    {
        // printf repeats its format for each argument, giving one line for the count and one for
        // each argument. The rename at the end makes args appear complete, so a reader polling for
        // it never sees half the output.
        std::string script = "#!/bin/sh\n"
                             "printf '%s\\n' \"$#\" \"$@\" > '" + temp / "args.tmp" + "'\n"
                             "mv '" + temp / "args.tmp" + "' '" + temp / "args" + "'\n";
        EXPECT_TRUE(writeFileAtomically(program(), script).ok());
        // Without the execute right the script could not be started as a program.
        EXPECT_EQ(::chmod(program().c_str(), 0700), 0);
    }

    std::string program() const { return temp / "opener"; }

    // What the opener was started with: the argument count, then each one.
    // Empty when it has not run within a few seconds.
    std::string arguments() const
    {
        // The opener runs in a process of its own, so 500 waits of 10 ms give it about 5 seconds.
        for (int i = 0; i < 500 && !fileExists(temp / "args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return readFileText(temp / "args").valueOr("");
    }

    bool ran() const { return fileExists(temp / "args"); }
    std::string folder() const { return temp.path(); }

private:
    testing::TemporaryFolder temp;
};

TEST(DesktopOpener, PassesTheAddressAsOneArgumentWithoutAShell)
{
    FakeOpener opener;
    // Were this given to a shell, it would run a command and split words.
    const std::string address = "https://example.org/a b?q=$(touch " + opener.folder() + "/pwned);x='y'&z=`id`";

    auto status = DesktopOpener(opener.program()).open(address);
    ASSERT_TRUE(status.ok()) << status.errorText();

    // The count of 1 shows that the spaces did not split the address.
    EXPECT_EQ(opener.arguments(), "1\n" + address + "\n");
    EXPECT_FALSE(fileExists(opener.folder() + "/pwned"));
}

TEST(DesktopOpener, ReportsAMissingProgram)
{
    testing::TemporaryFolder temp;
    DesktopOpener missing(temp / "no-such-opener");
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_FALSE(missing.open("https://example.org/").ok());
    EXPECT_FALSE(DesktopOpener("").isAvailable());
    EXPECT_TRUE(DesktopOpener("sh").isAvailable()) << "names are looked up in PATH";
}

TEST(DesktopOpener, SystemServicesUseItOnlyWhenTheSettingAllows)
{
    Runtime runtime;
    {
        FakeOpener opener;
        SystemServices services(runtime, {true, opener.program()});
        services.openAddress("https://example.org/blog/brisket");
        // Waiting for the output also keeps the folder in place until the script has done its
        // work.
        EXPECT_EQ(opener.arguments(), "1\nhttps://example.org/blog/brisket\n");
        EXPECT_TRUE(services.intentLog().last(IntentKind::OpenAddress)->handedToDesktop);
    }
    {
        FakeOpener opener;
        SystemServices services(runtime, {true, opener.program()});
        services.openAddress("file:///etc/passwd");
        // When nothing should start there is no event to wait for, so a wrongly started script
        // gets 100 ms to leave its file.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(opener.ran()) << "refused scheme";
        EXPECT_EQ(services.intentLog().last(IntentKind::OpenAddress), nullptr) << "nor anything opened instead";
    }
    {
        FakeOpener opener;
        SystemServices services(runtime, {false, opener.program()});
        services.openAddress("https://example.org/");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(opener.ran()) << "setting off";
        // The request is still recorded, unlike a refused address; only the hand-over is missing.
        EXPECT_FALSE(services.intentLog().last(IntentKind::OpenAddress)->handedToDesktop);
    }
    {
        testing::TemporaryFolder temp;
        SystemServices services(runtime, {true, temp / "missing"});
        services.openAddress("https://example.org/");
        EXPECT_FALSE(services.intentLog().last(IntentKind::OpenAddress)->handedToDesktop);
    }
}

} // namespace
} // namespace platform
