#pragma once
// The analytics service's one switch: whether it may collect usage data.
// Nothing is collected or sent anywhere; the switch only records what the
// app asked for, so the app's start-up can be checked, and says so in the
// debug log. Off until switched on.

namespace platform {

class AnalyticsSwitch {
public:
    void setCollectionEnabled(bool enabled);
    bool isCollectionEnabled() const { return m_enabled; }
    // How many times the app set it, either way.
    int timesSet() const { return m_timesSet; }

private:
    bool m_enabled = false;
    int m_timesSet = 0;
};

} // namespace platform
