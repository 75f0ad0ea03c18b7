#pragma once
// Which sanitizer this program is built with: KESTO_ADDRESS_SANITIZER, KESTO_THREAD_SANITIZER, and
// KESTO_SANITIZER_BUILD for either (scripts/sanitize.sh).

#ifdef __has_feature
#if __has_feature(address_sanitizer)
#define KESTO_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define KESTO_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KESTO_ADDRESS_SANITIZER)
#define KESTO_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(KESTO_THREAD_SANITIZER)
#define KESTO_THREAD_SANITIZER 1
#endif
#if defined(KESTO_ADDRESS_SANITIZER) || defined(KESTO_THREAD_SANITIZER)
#define KESTO_SANITIZER_BUILD 1
#endif
