#pragma once

namespace platform::ui {

enum class FontStyle { Regular, Bold };

} // namespace platform::ui
