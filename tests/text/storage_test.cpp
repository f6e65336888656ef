// Running out of text storage ends the run with error 14.
#include "failure/failure.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include "support/death.h"

namespace {

TEST(TextStorage, ExhaustedStorageIsError14)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator refuses the request itself";
#else
    EXPECT_ENDS_WITH_ERROR(
        {
            take_over_failures();
            // Far more than any machine has: the allocation cannot succeed.
            Text huge(std::size_t{1} << 46, 'x');
            (void)huge;
        },
        14);
#endif
}

} // namespace
