/*
 * Lets a header name these types in pointers, references and function signatures without including
 * their definitions. Code that calls a member, creates an object or derives from one of them still
 * has to include that type's own header.
 */
#pragma once
// Forward declarations of the scene's types, for headers that only name them.

namespace platform::ui {

class AnchoredRect;
class ProportionFitter;
class Button;
class CanvasScaler;
class ClipMask;
class CloneMap;
class ContentSizeFitter;
class Dropdown;
class FadingGroup;
class FontCache;
class HorizontalStack;
class InputRouter;
class LayoutElement;
class LayoutPass;
class ObjectRef;
class Picture;
class PictureRegistry;
class PictureTexture;
class PictureView;
class Scene;
class SceneComponent;
class SceneObject;
class ScrollView;
class Selectable;
class Stack;
class Text;
class TextInput;
class Toggle;
class VerticalStack;
struct Color;
struct LayoutSizes;
struct PointerEvent;
struct Rect;
struct TextLine;
struct Transform2D;
struct Vec2;
struct VisibleText;

} // namespace platform::ui
