/*
 * Checks the table of transport error codes. Entries must be in range and strictly ascending, with
 * short, non-empty messages that tidying leaves unchanged, and unique upper-case names starting
 * with "INET_". FindInetError must find exactly the tabled codes across the range and a margin
 * outside it. Every code the HTTP layer reports must have an entry and text of its own.
 */
#include "net/inet_errors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "net/error_text.h"

namespace ketl {
namespace {

// The transport code table: every code in range, ascending, with a tidy one-line message and a
// unique name, and the lookup finds exactly the codes in the table.
TEST(InetErrorTableTest, EveryEntryIsComplete) {
    const auto table = InetErrorTable();
    ASSERT_FALSE(table.empty());
    std::set<std::string_view> names;
    // Starting one below kInetErrorFirst lets the first entry pass the ascending check, provided
    // it is in range.
    int32_t previous = kInetErrorFirst - 1;
    for (const InetError& entry : table) {
        SCOPED_TRACE(entry.code);
        EXPECT_TRUE(IsInetErrorCode(entry.code));
        EXPECT_GT(entry.code, previous) << "codes must ascend";
        previous = entry.code;
        EXPECT_FALSE(entry.message.empty());
        EXPECT_LT(entry.message.size(), 256u);
        // A message that tidying would alter fails here, so stored text is already in its final
        // form.
        EXPECT_EQ(TidyPlatformMessage(entry.message, true), entry.message) << "message must be tidy";
        EXPECT_TRUE(entry.name.starts_with("INET_")) << entry.name;
        // find_first_not_of yields npos only when every byte is an upper-case letter, a digit or
        // an underscore.
        EXPECT_EQ(entry.name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string_view::npos)
            << entry.name;
        EXPECT_FALSE(entry.name.ends_with("_")) << entry.name;
        // insert reports false in .second when the name is already in the set.
        EXPECT_TRUE(names.insert(entry.name).second) << "duplicate name " << entry.name;
    }
}

TEST(InetErrorTableTest, LookupMatchesTheTable) {
    std::set<int32_t> inTable;
    for (const InetError& entry : InetErrorTable()) {
        inTable.insert(entry.code);
    }
    // The scan runs five codes past each end, so lookups just outside the range must find nothing.
    for (int32_t code = kInetErrorFirst - 5; code <= kInetErrorLast + 5; ++code) {
        const auto found = FindInetError(code);
        ASSERT_EQ(found.has_value(), inTable.count(code) == 1) << code;
        if (found) {
            EXPECT_EQ(found->code, code);
        }
    }
}

// The failures the HTTP layer reports must all have their own entry.
TEST(InetErrorTableTest, TransportFailuresHaveMessages) {
    const int32_t used[] = {kInetTimeout, kInetInternalError, kInetInvalidUrl, kInetUnrecognizedScheme,
                            kInetNameNotResolved, kInetOperationCancelled, kInetCannotConnect,
                            kInetConnectionAborted, kInetConnectionReset, kInetCertDateInvalid,
                            kInetCertNameInvalid, kInetClientCertNeeded, kInetInvalidCa, kInetCertErrors,
                            kInetCertRevocationFailed, kInetSecureChannelFailed, kInetInvalidServerResponse,
                            kInetRedirectFailed};
    for (int32_t code : used) {
        EXPECT_TRUE(FindInetError(code).has_value()) << code;
        // rfind with position 0 can only match at the start, making this a prefix test; npos means
        // the text does not begin with the "WinInet Error" fallback.
        EXPECT_EQ(ErrorCodeText(code).rfind("WinInet Error", 0), std::string::npos) << code;
    }
}

}  // namespace
}  // namespace ketl
