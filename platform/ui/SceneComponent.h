#pragma once
// The base of every component that lives on a screen object: the widgets,
// and the app's own components.
//
// Copying templates. SceneObject::clone() copies a subtree with its
// components. A component takes part by overriding clone(), usually with
//
//     std::unique_ptr<SceneComponent> clone() const override
//     {
//         return std::make_unique<recipeCell>(*this);
//     }
//
// (the copy constructor of SceneComponent makes a fresh component: new
// registration with the runtime, no host, no sequences, nothing invoked),
// and, when it points at objects or components of its own subtree, by
// overriding remapReferences() to point the copy at the copies:
//
//     void remapReferences(const CloneMap& map) override
//     {
//         map.remap(_cellTXT0);   // ObjectRef, WeakRef<T> or T*
//     }
//
// A component without clone() is left out of copies, with a debug line.

#include "platform/runtime/Component.h"

#include <memory>

namespace platform::ui {

class CloneMap;
class Scene;
class SceneObject;

class SceneComponent : public Component {
public:
    SceneComponent() = default;
    SceneComponent(const SceneComponent& other);
    SceneComponent& operator=(const SceneComponent&) = delete;

    // The object this component lives on; null until attached.
    SceneObject* object() const { return m_object; }
    Scene* scene() const;

    // See the top of this file.
    virtual std::unique_ptr<SceneComponent> clone() const { return nullptr; }
    virtual void remapReferences(const CloneMap& /*map*/) {}

    // Pointer input stops at objects that have a component saying yes here
    // (pictures, buttons, inputs, scroll views); plain objects let the
    // pointer through to what lies below.
    virtual bool receivesHits() const { return false; }

    // The object became active, or stopped being active, in its hierarchy.
    // (Sequences end on their own when it stops; see Component.)
    virtual void onBecameActive() {}
    virtual void onBecameInactive() {}

protected:
    // Setters of what the layout reads: the object is laid out again.
    template <class T>
    void setLaidOut(T& member, T value)
    {
        if (member == value)
            return;
        member = value;
        layoutChanged();
    }
    void layoutChanged();
    // What objects work out from the rectangles (opacity, clipping) changed.
    void geometryChanged();

private:
    friend class SceneObject;
    SceneObject* m_object = nullptr;
};

} // namespace platform::ui
