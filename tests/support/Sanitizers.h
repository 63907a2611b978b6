#pragma once
// Whether this build runs under AddressSanitizer (clang's and GCC's spellings). Its shadow memory
// cannot live under a small address-space limit, and its allocator is not glibc's: the tests that
// measure either skip themselves there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZERVIKON_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZERVIKON_TEST_ADDRESS_SANITIZER)
#define ZERVIKON_TEST_ADDRESS_SANITIZER 1
#endif

namespace zv::test {

constexpr bool underAddressSanitizer()
{
#ifdef ZERVIKON_TEST_ADDRESS_SANITIZER
    return true;
#else
    return false;
#endif
}

// Put at the start of a test that cannot run under the sanitizer, with the reason.
#define ZERVIKON_SKIP_UNDER_ADDRESS_SANITIZER(reason)                                                    \
    do {                                                                                                   \
        if (::zv::test::underAddressSanitizer())                                                           \
            GTEST_SKIP() << "not under AddressSanitizer: " << (reason);                                    \
    } while (false)

} // namespace zv::test
