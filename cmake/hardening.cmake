# The hardening Debian builds its packages with, what `dpkg-buildflags` gives
# with DEB_BUILD_MAINT_OPTIONS=hardening=+all, for every target of a build
# with PRGPACK_HARDEN (the preset tools, which the packages are made from):
#   pie          position-independent executables (-fPIE, -pie)
#   relro, now   read-only relocations, bound at start-up (-z relro -z now)
#   fortify      _FORTIFY_SOURCE=2 (checked string and memory calls; it needs
#                an optimizing build, so Debug builds go without it)
#   stackprotector  -fstack-protector-strong
#   format       -Wformat -Werror=format-security
#   stackclash, branch  -fstack-clash-protection and -fcf-protection, which
#                newer dpkg adds on amd64, where the compiler takes them
# None of them changes what the programs compute: tools/check-determinism.sh
# compares this build's archives with the other builds'.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

target_compile_options(prgpack_options INTERFACE
  -fstack-protector-strong -Wformat -Werror=format-security
  # The compiler may define it already (Ubuntu's does): replaced, not redefined.
  "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "PRGPACK_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    target_compile_options(prgpack_options INTERFACE ${flag})
  endif()
endforeach()
target_link_options(prgpack_options INTERFACE -Wl,-z,relro -Wl,-z,now)
