# KESTO_FUZZ=ON (scripts/fuzz.sh, clang only): every library is built with libFuzzer's coverage
# hooks, AddressSanitizer and UndefinedBehaviorSanitizer (undefined behaviour stops the run, so
# the fuzzer keeps the input); tests/fuzz links its targets with libFuzzer itself. UBSan's vptr
# check is left out, as in the sanitizer builds (KestoSanitizers.cmake): it fails on JavaScriptCore's
# own objects.
option(KESTO_FUZZ "Build tests/fuzz as libFuzzer targets with sanitizers (clang)" OFF)

if(KESTO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTO_FUZZ needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
