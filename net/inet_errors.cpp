/*
 * Keeps the transport failure codes in a static table sorted by code and offers it two ways: the
 * whole table as a read-only span, and one entry found by binary search. Both read the same
 * constexpr array, which lives for the whole program, so neither the span nor the name and message
 * views in a returned entry can dangle. The lookup works only while the table stays in strictly
 * ascending code order. An entry added out of place would make the codes around it unfindable.
 */
#include "net/inet_errors.h"

#include <algorithm>
#include <array>

namespace ketl {

namespace {

// Ascending by code; the lookup relies on it (a test checks).
constexpr std::array kInetErrors{
    InetError{kInetOutOfHandles, "INET_OUT_OF_HANDLES", "No more connection handles could be created"},
    InetError{kInetTimeout, "INET_TIMEOUT", "The operation timed out"},
    InetError{kInetExtendedError, "INET_EXTENDED_ERROR", "The server returned extended error information"},
    InetError{kInetInternalError, "INET_INTERNAL_ERROR", "An internal error occurred in the HTTP client"},
    InetError{kInetInvalidUrl, "INET_INVALID_URL", "The URL is invalid"},
    InetError{kInetUnrecognizedScheme, "INET_UNRECOGNIZED_SCHEME", "The URL scheme is not supported"},
    InetError{kInetNameNotResolved, "INET_NAME_NOT_RESOLVED", "The server name could not be resolved"},
    InetError{kInetProtocolNotFound, "INET_PROTOCOL_NOT_FOUND", "No protocol handler was found for the request"},
    InetError{kInetInvalidOption, "INET_INVALID_OPTION", "An invalid option was given to the HTTP client"},
    InetError{kInetBadOptionLength, "INET_BAD_OPTION_LENGTH", "An option value has the wrong length"},
    InetError{kInetOptionNotSettable, "INET_OPTION_NOT_SETTABLE", "The option can only be read, not set"},
    InetError{kInetShutdown, "INET_SHUTDOWN", "The HTTP client is shutting down"},
    InetError{kInetIncorrectUserName, "INET_INCORRECT_USER_NAME", "The user name was not accepted"},
    InetError{kInetIncorrectPassword, "INET_INCORRECT_PASSWORD", "The password was not accepted"},
    InetError{kInetLoginFailure, "INET_LOGIN_FAILURE", "The server refused the login"},
    InetError{kInetInvalidOperation, "INET_INVALID_OPERATION", "The operation is not valid here"},
    InetError{kInetOperationCancelled, "INET_OPERATION_CANCELLED", "The operation was cancelled"},
    InetError{kInetIncorrectHandleType, "INET_INCORRECT_HANDLE_TYPE", "The handle is of the wrong type for this operation"},
    InetError{kInetIncorrectHandleState, "INET_INCORRECT_HANDLE_STATE", "The handle is in the wrong state for this operation"},
    InetError{kInetNotProxyRequest, "INET_NOT_PROXY_REQUEST", "The request cannot be made through a proxy"},
    InetError{kInetRegistryValueNotFound, "INET_SETTING_NOT_FOUND", "A required network setting was not found"},
    InetError{kInetBadRegistryParameter, "INET_BAD_SETTING", "A network setting has an invalid value"},
    InetError{kInetNoDirectAccess, "INET_NO_DIRECT_ACCESS", "Direct network access is not possible"},
    InetError{kInetNoContext, "INET_NO_CONTEXT", "No context value was supplied for an asynchronous request"},
    InetError{kInetNoCallback, "INET_NO_CALLBACK", "No status callback was supplied for an asynchronous request"},
    InetError{kInetRequestPending, "INET_REQUEST_PENDING", "Requests are still pending"},
    InetError{kInetIncorrectFormat, "INET_INCORRECT_FORMAT", "The format of the request is invalid"},
    InetError{kInetItemNotFound, "INET_ITEM_NOT_FOUND", "The requested item could not be found"},
    InetError{kInetCannotConnect, "INET_CANNOT_CONNECT", "A connection to the server could not be established"},
    InetError{kInetConnectionAborted, "INET_CONNECTION_ABORTED", "The connection to the server was closed before the transfer ended"},
    InetError{kInetConnectionReset, "INET_CONNECTION_RESET", "The connection to the server was reset"},
    InetError{kInetForceRetry, "INET_FORCE_RETRY", "The request must be sent again"},
    InetError{kInetInvalidProxyRequest, "INET_INVALID_PROXY_REQUEST", "The request to the proxy was invalid"},
    InetError{kInetNeedUi, "INET_NEED_UI", "User interaction is needed to complete the request"},
    InetError{kInetHandleExists, "INET_HANDLE_EXISTS", "The request handle already exists"},
    InetError{kInetCertDateInvalid, "INET_CERT_DATE_INVALID", "The server certificate has expired or is not yet valid"},
    InetError{kInetCertNameInvalid, "INET_CERT_NAME_INVALID", "The server certificate does not match the server name"},
    InetError{kInetHttpToHttpsOnRedirect, "INET_HTTP_TO_HTTPS_ON_REDIRECT", "The request was redirected from a plain to a secure connection"},
    InetError{kInetHttpsToHttpOnRedirect, "INET_HTTPS_TO_HTTP_ON_REDIRECT", "The request was redirected from a secure to a plain connection"},
    InetError{kInetMixedSecurity, "INET_MIXED_SECURITY", "The content mixes secure and plain connections"},
    InetError{kInetChangePostIsNonSecure, "INET_CHANGE_POST_IS_NON_SECURE", "Form data would be sent again over a plain connection"},
    InetError{kInetPostIsNonSecure, "INET_POST_IS_NON_SECURE", "Form data would be sent over a plain connection"},
    InetError{kInetClientCertNeeded, "INET_CLIENT_CERT_NEEDED", "The server requires a client certificate"},
    InetError{kInetInvalidCa, "INET_INVALID_CA", "The server certificate was issued by an authority that is not trusted"},
    InetError{kInetClientAuthNotSetUp, "INET_CLIENT_AUTH_NOT_SET_UP", "Client authentication is not set up"},
    InetError{kInetAsyncThreadFailed, "INET_ASYNC_THREAD_FAILED", "The worker thread of the HTTP client could not be started"},
    InetError{kInetRedirectSchemeChange, "INET_REDIRECT_SCHEME_CHANGE", "A redirect changed the URL scheme"},
    InetError{kInetDialogPending, "INET_DIALOG_PENDING", "Another request is waiting for the user"},
    InetError{kInetRetryDialog, "INET_RETRY_DIALOG", "The request must be retried after asking the user"},
    InetError{kInetHttpsHttpSubmitRedirect, "INET_HTTPS_HTTP_SUBMIT_REDIRECT", "Submitted data would be redirected to a plain connection"},
    InetError{kInetInsertMedia, "INET_INSERT_MEDIA", "The requested resource is on removable media that is not present"},
    InetError{kInetSecureLoginNeeded, "INET_SECURE_LOGIN_NEEDED", "A secure login is needed for this request"},
    InetError{kInetCertErrors, "INET_CERT_ERRORS", "The server certificate is invalid"},
    InetError{kInetCertNoRevocation, "INET_CERT_NO_REVOCATION", "The revocation status of the server certificate is unknown"},
    InetError{kInetCertRevocationFailed, "INET_CERT_REVOCATION_FAILED", "The revocation check of the server certificate failed"},
    InetError{kInetSecureChannelFailed, "INET_SECURE_CHANNEL_FAILED", "A secure connection to the server could not be established"},
    InetError{kInetFtpTransferInProgress, "INET_FTP_TRANSFER_IN_PROGRESS", "A file transfer is already in progress"},
    InetError{kInetFtpDropped, "INET_FTP_DROPPED", "The file transfer was dropped"},
    InetError{kInetFtpNoPassiveMode, "INET_FTP_NO_PASSIVE_MODE", "The server does not offer passive transfers"},
    InetError{kInetHeaderNotFound, "INET_HEADER_NOT_FOUND", "The requested header was not found"},
    InetError{kInetDownlevelServer, "INET_DOWNLEVEL_SERVER", "The server does not support the requested feature"},
    InetError{kInetInvalidServerResponse, "INET_INVALID_SERVER_RESPONSE", "The server response could not be read"},
    InetError{kInetInvalidHeader, "INET_INVALID_HEADER", "A header is invalid"},
    InetError{kInetInvalidQueryRequest, "INET_INVALID_QUERY_REQUEST", "The header query is invalid"},
    InetError{kInetHeaderAlreadyExists, "INET_HEADER_ALREADY_EXISTS", "The header already exists"},
    InetError{kInetRedirectFailed, "INET_REDIRECT_FAILED", "The redirect could not be followed"},
};

}  // namespace

// The span views the namespace-scope array directly, so nothing is copied. It keeps the ascending
// order that FindInetError depends on and stays valid for as long as any caller holds it.
std::span<const InetError> InetErrorTable() {
    return kInetErrors;
}

// Returns the entry by value; its name and message view string literals, so the copy outlives the
// call. Codes inside 12001-12156 that have no entry, such as 12035 or 12100, come back as nullopt
// just like codes outside that range. IsInetErrorCode being true therefore does not promise a
// table entry.
std::optional<InetError> FindInetError(int32_t code) {
    // lower_bound yields the first entry whose code is not less than the one searched for. The
    // comparator takes the entry first and the searched int second, the argument order lower_bound
    // passes. Example: for 12035 it stops at the 12036 entry, and for 12200 it runs past the last
    // entry to end().
    const auto it = std::lower_bound(kInetErrors.begin(), kInetErrors.end(), code,
                                     [](const InetError& entry, int32_t value) { return entry.code < value; });
    // Both checks are needed. end() means the code is above every entry. An entry with a different
    // code means the code falls in a gap or below 12001. With 12035 the iterator points at the
    // 12036 entry, the codes differ, and the call reports no match.
    if (it == kInetErrors.end() || it->code != code) {
        return std::nullopt;
    }
    // On a hit such as 12002, the entry holding "INET_TIMEOUT" is returned. Names are the table's
    // own text and need not follow the constant identifiers: kInetRegistryValueNotFound is listed
    // as "INET_SETTING_NOT_FOUND".
    return *it;
}

}  // namespace ketl
