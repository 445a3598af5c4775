/*
 * Checks how curl result codes, together with the OS error number and the OpenSSL verify result,
 * map to the program's inet error codes. It also checks that every library failure lands on a code
 * that has a table entry. Finally it checks that FailureStep places a failure at connect, send or
 * read from the code and two progress flags. Each test is table-driven, and the case name is
 * streamed into every failed expectation.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>

#include "net/http_transfer_errors.h"
#include "net/inet_errors.h"

namespace ketl {
namespace {

// The branches the loopback tests cannot reach: socket errors and certificate verdicts.
TEST(HttpTransferErrors, DetailDecidesBetweenRelatedCodes) {
    // osErrno and verify are the detail arguments; a zero means the library code alone should
    // decide.
    struct Case {
        const char* name;
        CURLcode code;
        long osErrno;
        long verify;
        int32_t expected;
    };
    const Case cases[] = {
        {"reset while receiving", CURLE_RECV_ERROR, ECONNRESET, 0, kInetConnectionReset},
        {"broken while receiving", CURLE_RECV_ERROR, EPIPE, 0, kInetConnectionAborted},
        {"reset while sending", CURLE_SEND_ERROR, ECONNRESET, 0, kInetConnectionReset},
        {"expired certificate", CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_CERT_HAS_EXPIRED,
         kInetCertDateInvalid},
        {"future certificate", CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_CERT_NOT_YET_VALID,
         kInetCertDateInvalid},
        {"name mismatch after a good chain", CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_OK,
         kInetCertNameInvalid},
        {"self-signed", CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
         kInetInvalidCa},
        {"handshake failed", CURLE_SSL_CONNECT_ERROR, 0, 0, kInetSecureChannelFailed},
        {"too many redirects", CURLE_TOO_MANY_REDIRECTS, 0, 0, kInetRedirectFailed},
        {"empty reply", CURLE_GOT_NOTHING, 0, 0, kInetInvalidServerResponse},
        {"out of memory", CURLE_OUT_OF_MEMORY, 0, 0, kInetInternalError},
    };
    // Each result must equal the expected code and must also pass IsInetErrorCode, so a mapping
    // that drifts outside the inet codes fails even in a case whose expectation was written wrong.
    for (const auto& c : cases) {
        const int32_t code = InetCodeForTransferFailure(c.code, c.osErrno, c.verify);
        EXPECT_EQ(code, c.expected) << c.name;
        EXPECT_TRUE(IsInetErrorCode(code)) << c.name;
    }
}

// Whatever the library reports, the code we store has a message of its own in our table, so
// no failure text falls back to the bare code.
TEST(HttpTransferErrors, EveryLibraryFailureMapsToACodeWithAMessage) {
    // A few details are enough to reach each detail-dependent branch: no errno, reset and broken
    // pipe, crossed with an OK chain, an expired certificate, a hostname mismatch and a
    // self-signed one.
    const long errnos[] = {0, ECONNRESET, EPIPE};
    const long verdicts[] = {X509_V_OK, X509_V_ERR_CERT_HAS_EXPIRED, X509_V_ERR_HOSTNAME_MISMATCH,
                             X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT};
    // The loop starts at CURLE_OK + 1 because success is no failure, and it stops before the
    // CURL_LAST sentinel. Each code runs 3 × 4 = 12 detail combinations.
    for (int code = CURLE_OK + 1; code < CURL_LAST; ++code) {
        for (const long osErrno : errnos) {
            for (const long verify : verdicts) {
                const int32_t inet = InetCodeForTransferFailure(code, osErrno, verify);
                EXPECT_TRUE(FindInetError(inet).has_value())
                    << "library code " << code << " (errno " << osErrno << ", verify " << verify
                    << ") gives " << inet;
            }
        }
    }
}

// The two flags record how far the request got; the code can override them.
TEST(HttpTransferErrors, StepFollowsHowFarTheRequestGot) {
    struct Case {
        const char* name;
        CURLcode code;
        bool connected;
        bool headerIn;
        HttpFailureStep expected;
    };
    // "redirect to nowhere" has both flags set yet expects Connect, so a failed name lookup
    // outranks the progress flags. CURLE_ABORTED_BY_CALLBACK gives Connect before connecting and
    // Send once connected. A certificate failure gives Send even with connected false.
    const Case cases[] = {
        {"refused", CURLE_COULDNT_CONNECT, false, false, HttpFailureStep::Connect},
        // While following a redirect, the previous reply's header is already in.
        {"redirect to nowhere", CURLE_COULDNT_RESOLVE_HOST, true, true, HttpFailureStep::Connect},
        {"connect timeout", CURLE_OPERATION_TIMEDOUT, false, false, HttpFailureStep::Connect},
        {"cancelled while connecting", CURLE_ABORTED_BY_CALLBACK, false, false,
         HttpFailureStep::Connect},
        {"certificate", CURLE_PEER_FAILED_VERIFICATION, false, false, HttpFailureStep::Send},
        {"no reply", CURLE_GOT_NOTHING, true, false, HttpFailureStep::Send},
        {"silence before the reply", CURLE_ABORTED_BY_CALLBACK, true, false, HttpFailureStep::Send},
        {"body broke off", CURLE_RECV_ERROR, true, true, HttpFailureStep::Read},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureStep(c.code, c.connected, c.headerIn), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ketl
