#pragma once
// A handle to a screen object that knows when the object is gone. Widgets
// keep these for the objects they point at (a scroll view's content, a
// toggle's check mark), so a destroyed object reads as null instead of
// freed memory. Main thread only.

#include <memory>

namespace platform::ui {

class SceneObject;

class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(SceneObject& object);
    ObjectRef(SceneObject* object);

    SceneObject* get() const { return isAlive() ? m_object : nullptr; }
    SceneObject* operator->() const { return get(); }
    explicit operator bool() const { return isAlive(); }
    bool isAlive() const { return m_alive && *m_alive; }
    void reset()
    {
        m_object = nullptr;
        m_alive.reset();
    }

    // Compares the objects pointed at, not whether they are alive.
    bool refersTo(const SceneObject* object) const { return m_object == object; }

private:
    SceneObject* m_object = nullptr;
    std::shared_ptr<const bool> m_alive;
};

} // namespace platform::ui
