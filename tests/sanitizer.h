// Whether the tests were built with AddressSanitizer (gcc and clang say it differently).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TOLMIRE_TESTS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLMIRE_TESTS_UNDER_ASAN 1
#endif
#endif

#ifdef TOLMIRE_TESTS_UNDER_ASAN
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
