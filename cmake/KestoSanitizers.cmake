# KESTO_SANITIZE=asan|tsan (scripts/sanitize.sh): every library, program and test is built with
# AddressSanitizer + UndefinedBehaviorSanitizer, or with ThreadSanitizer. Undefined behaviour
# stops the program, so a test that reaches it fails. Test time limits are raised by the
# slowdown the sanitizer brings. UBSan's vptr check is left out: libstdc++'s inline functions are
# shared with the libraries the programs load, and when JavaScriptCore (built without run-time type
# information) releases one of its shared pointers through the program's instrumented copy of the
# count's release, the check fails on an object whose type it cannot read ("invalid vptr" in every
# test that drops a JavaScript context).
set(KESTO_SANITIZE "" CACHE STRING "Sanitizer build: asan (AddressSanitizer + UBSan) or tsan")
set_property(CACHE KESTO_SANITIZE PROPERTY STRINGS "" asan tsan)

set(KESTO_SANITIZER_TIMEOUT_FACTOR 1)
if(KESTO_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  set(KESTO_SANITIZER_TIMEOUT_FACTOR 3)
elseif(KESTO_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  set(KESTO_SANITIZER_TIMEOUT_FACTOR 5)
elseif(NOT KESTO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KESTO_SANITIZE is asan, tsan or empty, not '${KESTO_SANITIZE}'")
endif()

if(KESTO_FUZZ AND KESTO_SANITIZE)
  message(FATAL_ERROR "KESTO_FUZZ and KESTO_SANITIZE are separate builds")
endif()

# Either kind of instrumented build (src/platform/web links its module differently in them).
if(KESTO_SANITIZE OR KESTO_FUZZ)
  set(KESTO_SANITIZER_BUILD ON)
else()
  set(KESTO_SANITIZER_BUILD OFF)
endif()
