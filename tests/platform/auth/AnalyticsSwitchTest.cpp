/*
 * Checks that the analytics switch starts off, holds the last value set, counts the calls that set
 * it and writes a different log line for on and off, which DebugLogCapture collects for the test.
 */
#include "platform/auth/AnalyticsSwitch.h"

#include "platform/runtime/DebugLogCapture.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(AnalyticsSwitch, RecordsWhatTheAppAskedForAndSaysSo)
{
    DebugLogCapture log;
    AnalyticsSwitch analytics;
    EXPECT_FALSE(analytics.isCollectionEnabled()) << "off until switched on";
    EXPECT_EQ(analytics.timesSet(), 0);

    analytics.setCollectionEnabled(true);
    EXPECT_TRUE(analytics.isCollectionEnabled());
    EXPECT_TRUE(log.contains("analytics: data collection switched on"));

    analytics.setCollectionEnabled(false);
    EXPECT_FALSE(analytics.isCollectionEnabled());
    EXPECT_EQ(analytics.timesSet(), 2);
    EXPECT_TRUE(log.contains("analytics: data collection switched off"));
}

} // namespace
} // namespace platform
