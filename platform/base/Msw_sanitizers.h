#pragma once

// Which sanitizer the code is built under, as GCC and clang each say it:
// KARSOLIN_ADDRESS_SANITIZER, KARSOLIN_THREAD_SANITIZER.

#if defined(__SANITIZE_ADDRESS__)
#define KARSOLIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARSOLIN_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define KARSOLIN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KARSOLIN_THREAD_SANITIZER 1
#endif
#endif
