#ifndef TESTS_SUPPORT_SANITIZED_H
#define TESTS_SUPPORT_SANITIZED_H

namespace testsupport {

// True in a build with AddressSanitizer or ThreadSanitizer (cmake/Sanitizers.cmake builds
// everything with them, the programs the tests start included): their runtimes reserve vast
// shadow memory and take some C library calls over, so tests of address-space limits, or of
// what the framework puts in place of such calls, skip themselves there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace testsupport

#endif
