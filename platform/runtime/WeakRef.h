#pragma once
// A handle to a component that knows when the component is gone. Anything
// that can outlive a component (a callback, a pending request, a list of
// listeners) keeps one of these instead of a raw pointer and checks it:
//
//     platform::WeakRef<RecipeCell> cell(*this);
//     http.onDone = [cell] { if (auto* c = cell.get()) c->showPicture(); };
//
// get() gives null once the component has been destroyed (destroy() ran) or
// freed. Use it on the main thread only.

#include <memory>

namespace platform {

template <class T>
class WeakRef {
public:
    WeakRef() = default;
    // T is Component or a class derived from it.
    explicit WeakRef(T& object) : m_object(&object), m_alive(object.livenessToken()) {}

    // A handle to a base class of the same component.
    template <class U>
    WeakRef(const WeakRef<U>& other) : m_object(other.m_object), m_alive(other.m_alive)
    {
    }

    T* get() const { return isAlive() ? m_object : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return isAlive(); }
    bool isAlive() const { return m_alive && *m_alive; }
    void reset()
    {
        m_object = nullptr;
        m_alive.reset();
    }

    // Whether this handle was made for the given object; does not look at
    // the object, so it is safe to call after the object is gone.
    bool refersTo(const void* object) const { return m_object == object; }

private:
    template <class U>
    friend class WeakRef;

    T* m_object = nullptr;
    std::shared_ptr<const bool> m_alive;
};

template <class T>
WeakRef<T> weakRef(T& object)
{
    return WeakRef<T>(object);
}

} // namespace platform
