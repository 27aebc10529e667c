# Every library comes from Debian's packages (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(SDL2 REQUIRED)
find_package(SDL2_ttf REQUIRED)
find_package(PNG REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
# Beast and Asio, header-only: the server's HTTP layer.
find_package(Boost 1.81 REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)

# Font used for measuring and drawing text; tests and the app look it up here.
set(BRAZZLY_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Folder of the DejaVu fonts")
# The navigation bar's icons (fonts-material-design-icons-iconfont).
set(BRAZZLY_ICON_FONT "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
    CACHE FILEPATH "The icon font")


# The fuzz targets split their input with clang's FuzzedDataProvider
# (libclang-rt-14-dev). The gcc builds replay the corpora and read that one
# header from clang's folder, searched after every other (-idirafter), so
# none of clang's own standard headers can stand in for gcc's.
file(GLOB BRAZZLY_CLANG_INCLUDE_DIRS /usr/lib/llvm-*/lib/clang/*/include)
find_path(BRAZZLY_FUZZER_INCLUDE_DIR fuzzer/FuzzedDataProvider.h PATHS ${BRAZZLY_CLANG_INCLUDE_DIRS} NO_DEFAULT_PATH REQUIRED)

# PostgreSQL's server programs, for tests that run a database of their own.
# Debian keeps them out of the PATH, under the major version's folder.
file(GLOB BRAZZLY_POSTGRES_BIN_CANDIDATES /usr/lib/postgresql/*/bin)
find_program(BRAZZLY_POSTGRES_INITDB initdb PATHS ${BRAZZLY_POSTGRES_BIN_CANDIDATES} NO_DEFAULT_PATH)
if(BRAZZLY_POSTGRES_INITDB)
  get_filename_component(BRAZZLY_POSTGRES_BIN_DIR "${BRAZZLY_POSTGRES_INITDB}" DIRECTORY)
endif()
