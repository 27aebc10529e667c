// The one place where stb_image_resize's implementation is compiled.

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
