#pragma once
// Codes of transport failures (12001-12156), each with a message and a symbolic name of our
// own. The HTTP layer maps its library's failures onto these and stores them as the thread's
// last OS error, so error texts read them like any other code.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ketl {

inline constexpr int32_t kInetErrorFirst = 12001;
inline constexpr int32_t kInetErrorLast = 12156;

// Resources and set-up
inline constexpr int32_t kInetOutOfHandles = 12001;
inline constexpr int32_t kInetTimeout = 12002;               // connect or transfer timed out
inline constexpr int32_t kInetExtendedError = 12003;
inline constexpr int32_t kInetInternalError = 12004;         // library failure, out of memory
inline constexpr int32_t kInetInvalidUrl = 12005;
inline constexpr int32_t kInetUnrecognizedScheme = 12006;
inline constexpr int32_t kInetNameNotResolved = 12007;       // host (or proxy) name not found
inline constexpr int32_t kInetProtocolNotFound = 12008;
inline constexpr int32_t kInetInvalidOption = 12009;
inline constexpr int32_t kInetBadOptionLength = 12010;
inline constexpr int32_t kInetOptionNotSettable = 12011;
inline constexpr int32_t kInetShutdown = 12012;              // the session is being closed
inline constexpr int32_t kInetIncorrectUserName = 12013;
inline constexpr int32_t kInetIncorrectPassword = 12014;
inline constexpr int32_t kInetLoginFailure = 12015;
inline constexpr int32_t kInetInvalidOperation = 12016;
inline constexpr int32_t kInetOperationCancelled = 12017;    // aborted by our own callback
inline constexpr int32_t kInetIncorrectHandleType = 12018;
inline constexpr int32_t kInetIncorrectHandleState = 12019;
inline constexpr int32_t kInetNotProxyRequest = 12020;
inline constexpr int32_t kInetRegistryValueNotFound = 12021;
inline constexpr int32_t kInetBadRegistryParameter = 12022;
inline constexpr int32_t kInetNoDirectAccess = 12023;
inline constexpr int32_t kInetNoContext = 12024;
inline constexpr int32_t kInetNoCallback = 12025;
inline constexpr int32_t kInetRequestPending = 12026;
inline constexpr int32_t kInetIncorrectFormat = 12027;
inline constexpr int32_t kInetItemNotFound = 12028;
// Connections
inline constexpr int32_t kInetCannotConnect = 12029;         // refused / unreachable
inline constexpr int32_t kInetConnectionAborted = 12030;     // closed early, sending failed
inline constexpr int32_t kInetConnectionReset = 12031;       // reset while receiving
inline constexpr int32_t kInetForceRetry = 12032;
inline constexpr int32_t kInetInvalidProxyRequest = 12033;
inline constexpr int32_t kInetNeedUi = 12034;
inline constexpr int32_t kInetHandleExists = 12036;
// TLS and certificates
inline constexpr int32_t kInetCertDateInvalid = 12037;       // expired or not yet valid
inline constexpr int32_t kInetCertNameInvalid = 12038;       // name does not match the host
inline constexpr int32_t kInetHttpToHttpsOnRedirect = 12039;
inline constexpr int32_t kInetHttpsToHttpOnRedirect = 12040;
inline constexpr int32_t kInetMixedSecurity = 12041;
inline constexpr int32_t kInetChangePostIsNonSecure = 12042;
inline constexpr int32_t kInetPostIsNonSecure = 12043;
inline constexpr int32_t kInetClientCertNeeded = 12044;      // bad or missing client certificate
inline constexpr int32_t kInetInvalidCa = 12045;             // chain not trusted / CA file bad
inline constexpr int32_t kInetClientAuthNotSetUp = 12046;
inline constexpr int32_t kInetAsyncThreadFailed = 12047;
inline constexpr int32_t kInetRedirectSchemeChange = 12048;
inline constexpr int32_t kInetDialogPending = 12049;
inline constexpr int32_t kInetRetryDialog = 12050;
inline constexpr int32_t kInetHttpsHttpSubmitRedirect = 12052;
inline constexpr int32_t kInetInsertMedia = 12053;
inline constexpr int32_t kInetSecureLoginNeeded = 12054;
inline constexpr int32_t kInetCertErrors = 12055;            // the certificate is unusable
inline constexpr int32_t kInetCertNoRevocation = 12056;
inline constexpr int32_t kInetCertRevocationFailed = 12057;  // revocation / status check failed
inline constexpr int32_t kInetSecureChannelFailed = 12058;   // TLS handshake failed (no cert fault)
// File transfer protocol
inline constexpr int32_t kInetFtpTransferInProgress = 12110;
inline constexpr int32_t kInetFtpDropped = 12111;
inline constexpr int32_t kInetFtpNoPassiveMode = 12112;
// HTTP
inline constexpr int32_t kInetHeaderNotFound = 12150;
inline constexpr int32_t kInetDownlevelServer = 12151;
inline constexpr int32_t kInetInvalidServerResponse = 12152; // garbled or empty reply
inline constexpr int32_t kInetInvalidHeader = 12153;
inline constexpr int32_t kInetInvalidQueryRequest = 12154;
inline constexpr int32_t kInetHeaderAlreadyExists = 12155;
inline constexpr int32_t kInetRedirectFailed = 12156;        // too many or bad redirects

struct InetError {
    int32_t code;
    std::string_view name;     // e.g. "INET_TIMEOUT"
    std::string_view message;  // one line, no trailing "."
};

// The whole table in ascending code order.
std::span<const InetError> InetErrorTable();

// The entry for code, or nullopt when the table has none.
std::optional<InetError> FindInetError(int32_t code);

inline constexpr bool IsInetErrorCode(int64_t code) {
    return code >= kInetErrorFirst && code <= kInetErrorLast;
}

}  // namespace ketl
