#pragma once
// While a subtree is copied, maps each original object and component to its
// copy. A copied component points its references that lead into the copied
// subtree at the copies (a cell's texts, a scroll view's content); references
// that lead outside stay as they are.

#include "platform/runtime/WeakRef.h"
#include "platform/ui/ObjectRef.h"

#include <unordered_map>

namespace platform {
class Component;
}

namespace platform::ui {

class SceneObject;

class CloneMap {
public:
    void add(const SceneObject& original, SceneObject& copy) { m_objects[&original] = &copy; }
    void add(const Component& original, Component& copy) { m_components[&original] = &copy; }

    // The copy of `original`, or `original` itself when it was not copied.
    SceneObject* map(SceneObject* original) const;
    Component* map(Component* original) const;

    // Repoints a reference in place.
    void remap(ObjectRef& reference) const;
    template <class T>
    void remap(T*& component) const
    {
        if (component)
            component = static_cast<T*>(map(static_cast<Component*>(component)));
    }
    template <class T>
    void remap(WeakRef<T>& component) const
    {
        if (T* target = component.get())
            component = WeakRef<T>(*static_cast<T*>(map(static_cast<Component*>(target))));
    }

private:
    std::unordered_map<const SceneObject*, SceneObject*> m_objects;
    std::unordered_map<const Component*, Component*> m_components;
};

} // namespace platform::ui
