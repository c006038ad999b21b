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
  target_compile_options(kd_build_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=undefined)
  target_link_options(kd_build_flags INTERFACE -fsanitize=address,undefined)
endif()
