# Sanitized builds of the whole project and its tests, and the coverage instrumentation that
# libFuzzer needs. omniORB, from Debian, stays as it is: only our code is instrumented.
#
#   -DRTC_SANITIZE=address,undefined   AddressSanitizer (with LeakSanitizer) and UBSan
#   -DRTC_SANITIZE=thread              ThreadSanitizer
#   -DRTC_FUZZ=ON                      libFuzzer targets (clang only; tests/fuzz/)
#
# Every report is fatal, twice over:
# - every sanitized program (tests, rtc-manager, rtc-reader, fuzzers) carries default options
#   of its own (tests/sanitizers/SanitizerOptions.cpp) that make a report end it with a
#   non-zero status and point the runtimes at the suppression files in tests/sanitizers/,
#   however it is started (a variable ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS or
#   TSAN_OPTIONS in the environment is read after them and wins);
# - ctest runs each test through tests/sanitizers/run-test.sh, which collects the reports of
#   the test and of every process it starts and fails the test on any of them.

set(RTC_SANITIZE "" CACHE STRING
    "Sanitizers for the whole project, as -fsanitize= takes them: address,undefined or thread")
option(RTC_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(RTC_SANITIZE MATCHES "thread" AND RTC_SANITIZE MATCHES "address")
  message(FATAL_ERROR "RTC_SANITIZE: thread and address cannot be combined")
endif()
if(RTC_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "RTC_FUZZ needs clang (CXX=clang++): libFuzzer comes with it")
endif()

if(RTC_SANITIZE)
  add_compile_options(-fsanitize=${RTC_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${RTC_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow warnings misfire on instrumented code, the normal build keeps them as errors:
    # -Warray-bounds in constructors of omniidl's servant classes (virtual base
    # PortableServer::ServantBase), -Wmaybe-uninitialized inside libstdc++'s <regex>.
    add_compile_options(-Wno-array-bounds -Wno-maybe-uninitialized)
  endif()
endif()
if(RTC_FUZZ)
  # Coverage for libFuzzer in all our code; only the fuzzers themselves link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The default options are compiled into every executable that links anything after this point.
add_library(rtc_sanitizer_options INTERFACE)
if(RTC_SANITIZE OR RTC_FUZZ)
  target_sources(rtc_sanitizer_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${PROJECT_SOURCE_DIR}/tests/sanitizers/SanitizerOptions.cpp>)
  target_compile_definitions(rtc_sanitizer_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:RTC_SUPPRESSIONS_DIR="${PROJECT_SOURCE_DIR}/tests/sanitizers">)
  link_libraries(rtc_sanitizer_options)
  # ctest and gtest_discover_tests run every test program through this launcher, which fails
  # a test on any sanitizer report of it or of the processes it starts (see the script).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/sanitizers/run-test.sh)
endif()
