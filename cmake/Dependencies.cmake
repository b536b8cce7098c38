# Every dependency comes from Debian's packages (scripts/debian-packages.txt).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(glm REQUIRED)
find_package(SDL2 REQUIRED)
find_package(meshoptimizer REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
# Sound (libopenal-dev, OpenAL Soft).
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)

# The tests read the profiler's trace files back (nlohmann-json3-dev).
find_package(nlohmann_json CONFIG REQUIRED)

# The command line (libcli11-dev).
find_package(CLI11 CONFIG REQUIRED)

# Bullet's file loader and world importer (libbullet-extras-dev).
find_library(BULLET_FILELOADER_LIB BulletFileLoader REQUIRED)
find_library(BULLET_WORLDIMPORTER_LIB BulletWorldImporter REQUIRED)
find_path(BULLET_WORLDIMPORTER_INCLUDE btBulletWorldImporter.h
          PATH_SUFFIXES bullet/BulletWorldImporter REQUIRED)

# AngelScript and its add-ons (angelscript-dev).
find_path(ANGELSCRIPT_INCLUDE angelscript.h REQUIRED)
find_library(ANGELSCRIPT_LIB angelscript REQUIRED)
find_library(ANGELSCRIPT_ADDON_LIB angelscript-addon REQUIRED)

# Recast and Detour (librecast-dev).
find_path(RECAST_INCLUDE Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
find_library(RECAST_LIB Recast REQUIRED)
find_library(DETOUR_LIB Detour REQUIRED)
find_library(DETOUR_CROWD_LIB DetourCrowd REQUIRED)
find_library(DEBUGUTILS_LIB DebugUtils REQUIRED)

# stb (libstb-dev) and glslang (glslang-dev).
find_path(STB_INCLUDE stb_image.h PATH_SUFFIXES stb REQUIRED)
find_package(glslang CONFIG REQUIRED)
