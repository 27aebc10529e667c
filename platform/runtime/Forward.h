#pragma once
// Forward declarations of the runtime's types, for headers that only name them.

namespace platform {

class Clock;
class Component;
class ComponentHost;
class DebugLog;
class DebugLogCapture;
class Device;
class LogPrefix;
class NamedCalls;
class PollerHandle;
class PollerList;
class Runtime;
class Sequence;
class SequenceRunner;
struct InputEvent;
enum class Key;
template <class T> class OperationTable;
template <class T> class WaitFor;
template <class T> class WeakRef;

} // namespace platform
