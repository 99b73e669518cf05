# vcpkg's x64-windows, release builds only: the app ships release DLLs and
# the tests run against them, so a debug build of every port would double
# the cold build for nothing. The presets use it for the host tools too, so
# Qt is built once.
set(VCPKG_TARGET_ARCHITECTURE x64)
set(VCPKG_CRT_LINKAGE dynamic)
set(VCPKG_LIBRARY_LINKAGE dynamic)
set(VCPKG_BUILD_TYPE release)
