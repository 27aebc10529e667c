/*
 * Pairs an object's address with its shared liveness token; a null pointer leaves both empty,
 * which reads as not alive.
 */
#include "platform/ui/ObjectRef.h"

#include "platform/ui/SceneObject.h"

namespace platform::ui {

ObjectRef::ObjectRef(SceneObject& object)
    : m_object(&object)
    , m_alive(object.livenessToken())
{
}

ObjectRef::ObjectRef(SceneObject* object)
{
    if (object) {
        m_object = object;
        m_alive = object->livenessToken();
    }
}

} // namespace platform::ui
