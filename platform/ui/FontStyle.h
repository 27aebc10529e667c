#pragma once

namespace platform::ui {

// Icon draws with the icon font: its text is the code points of icons.
enum class FontStyle { Regular, Bold, Icon };

} // namespace platform::ui
