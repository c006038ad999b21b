# Warnings as errors and the usual hardening flags for every target of ours.
add_library(kd_build_flags INTERFACE)
target_compile_options(kd_build_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Werror
  -fstack-protector-strong -fstack-clash-protection -fcf-protection
  $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
target_compile_definitions(kd_build_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
target_link_options(kd_build_flags INTERFACE -Wl,-z,relro,-z,now -Wl,-z,noexecstack)

option(KD_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KD_SANITIZE)
  # Undefined behaviour is reported recoverably so that the runtime can apply its suppression
  # list (reports inside Qt's headers); UBSAN_OPTIONS=halt_on_error=1 still stops at the first.
  target_compile_options(kd_build_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(kd_build_flags INTERFACE -fsanitize=address,undefined)
endif()

# Coverage instrumentation for the libFuzzer targets of tests/fuzz: our libraries are compiled
# with it, the fuzz programs link libFuzzer itself. The sanitizers' runtime provides the
# coverage callbacks of every other program.
option(KD_FUZZ "Build the libFuzzer targets (clang, together with KD_SANITIZE)" OFF)
if(KD_FUZZ)
  if(NOT KD_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KD_FUZZ needs clang and KD_SANITIZE=ON")
  endif()
  target_compile_options(kd_build_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
