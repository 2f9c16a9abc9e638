// Default options of the sanitizer runtimes, compiled into every executable of a sanitized
// build (cmake/Sanitizers.cmake): a report ends the program with a status of its own, whoever
// started it, so that a report in rtc-manager or rtc-reader run by a test fails that test as
// surely as one in the test itself. The runtimes read these before the environment's
// ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS and TSAN_OPTIONS, which can override them.
//
//   86  AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer report
//   66  ThreadSanitizer report (at exit; the program runs on after a report, to show them all)

#ifndef RTC_SUPPRESSIONS_DIR
#error "RTC_SUPPRESSIONS_DIR names the folder of the suppression files"
#endif

#define RTC_SANITIZER_EXPORT extern "C" __attribute__((visibility("default"), used))

RTC_SANITIZER_EXPORT const char* __asan_default_options() {
  return "halt_on_error=1:exitcode=86:detect_leaks=1:abort_on_error=0:"
         "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
}

RTC_SANITIZER_EXPORT const char* __lsan_default_options() {
  return "exitcode=86:suppressions=" RTC_SUPPRESSIONS_DIR "/lsan.supp:print_suppressions=0";
}

RTC_SANITIZER_EXPORT const char* __ubsan_default_options() {
  return "halt_on_error=1:exitcode=86:print_stacktrace=1";
}

RTC_SANITIZER_EXPORT const char* __tsan_default_options() {
  return "halt_on_error=0:exitcode=66:second_deadlock_stack=1:"
         "suppressions=" RTC_SUPPRESSIONS_DIR "/tsan.supp:print_suppressions=0";
}
