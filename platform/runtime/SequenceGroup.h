#pragma once
// A component of its own for sequences that belong to one piece of another
// component's work and must end together while that component goes on:
// the loads of one recipe page end when the next recipe is set up. Give it
// the component's host, so its sequences also end when the host is
// deactivated; they end at the latest when the group is freed.
//
//     platform::SequenceGroup m_pageLoads;   // a member
//     m_pageLoads.setHost(host());          // in awake()
//     m_pageLoads.stopAllSequences();       // the next page replaces them
//     m_pageLoads.startSequence(load());

#include "platform/runtime/Component.h"

namespace platform {

class SequenceGroup final : public Component {
};

} // namespace platform
