#pragma once

// TARNO_ADDRESS_SANITIZER is defined in builds with AddressSanitizer, whichever compiler made them
// (GCC defines __SANITIZE_ADDRESS__, clang answers __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define TARNO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNO_ADDRESS_SANITIZER 1
#endif
#endif

// TARNO_THREAD_SANITIZER likewise in builds with ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
#define TARNO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARNO_THREAD_SANITIZER 1
#endif
#endif
