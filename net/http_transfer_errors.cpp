/*
 * Maps a libcurl result code to the module's internet-style error codes and to the request step
 * the failure belongs to. InetCodeForTransferFailure refines socket failures by errno and
 * certificate failures by the OpenSSL verify result. FailureStep puts connection-only failures
 * under Connect and TLS failures under Send, and decides the rest from how far the request had
 * got. Codes not named fall to the internal error code and to that progress-based step.
 */
#include "net/http_transfer_errors.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>

#include "net/inet_errors.h"

namespace ketl {

int32_t InetCodeForTransferFailure(int transferCode, long osErrno, long verifyResult) {
    switch (static_cast<CURLcode>(transferCode)) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kInetUnrecognizedScheme;
        case CURLE_URL_MALFORMAT:
            return kInetInvalidUrl;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return kInetNameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return kInetCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return kInetTimeout;
        case CURLE_ABORTED_BY_CALLBACK:
            return kInetOperationCancelled;

        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            // Only ECONNRESET counts as a reset; any other errno, 0 included, is reported as an
            // aborted connection.
            return osErrno == ECONNRESET ? kInetConnectionReset : kInetConnectionAborted;
        case CURLE_PARTIAL_FILE:
            // The body ended short of what the reply announced.
            return kInetConnectionAborted;
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_RANGE_ERROR:
            return kInetInvalidServerResponse;
        case CURLE_TOO_MANY_REDIRECTS:
            return kInetRedirectFailed;
        case CURLE_LOGIN_DENIED:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_AUTH_ERROR:
            return kInetLoginFailure;

        // The verify result decides the code. X509_V_OK or a host or IP mismatch gives a name
        // failure. An expired or not-yet-valid certificate gives a date failure. Any other result,
        // such as an unknown issuer, gives an invalid CA. Example: X509_V_ERR_CERT_NOT_YET_VALID
        // returns kInetCertDateInvalid.
        case CURLE_PEER_FAILED_VERIFICATION:
            // The chain was accepted, so the name check failed.
            if (verifyResult == X509_V_OK || verifyResult == X509_V_ERR_HOSTNAME_MISMATCH ||
                verifyResult == X509_V_ERR_IP_ADDRESS_MISMATCH) {
                return kInetCertNameInvalid;
            }
            if (verifyResult == X509_V_ERR_CERT_HAS_EXPIRED ||
                verifyResult == X509_V_ERR_CERT_NOT_YET_VALID) {
                return kInetCertDateInvalid;
            }
            return kInetInvalidCa;
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return kInetInvalidCa;
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CLIENTCERT:
            return kInetClientCertNeeded;
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return kInetCertErrors;
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
            return kInetCertRevocationFailed;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            return kInetSecureChannelFailed;

        case CURLE_FAILED_INIT:
            // The library could not even create its handle.
            return kInetOutOfHandles;
        default:
            // Out of memory, a failed write of our own, a misuse of the library.
            return kInetInternalError;
    }
}

// The switch is checked before connected and replyHeaderIn, so a listed code keeps its step
// whatever progress is passed. Example: CURLE_COULDNT_CONNECT while following a redirect after a
// header came is still Connect. CURLE_RECV_ERROR gives Send when connected without a header, and
// Read once the header is in.
HttpFailureStep FailureStep(int transferCode, bool connected, bool replyHeaderIn) {
    switch (static_cast<CURLcode>(transferCode)) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return HttpFailureStep::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            // The library times only the connection; silence later is ours to time.
            return HttpFailureStep::Connect;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
            // The handshake runs on a connection that stands; the request is what failed.
            return HttpFailureStep::Send;
        default:
            break;
    }
    // Any unlisted code before a connection stands, such as out of memory, counts as a Connect
    // failure.
    if (!connected) {
        return HttpFailureStep::Connect;
    }
    return replyHeaderIn ? HttpFailureStep::Read : HttpFailureStep::Send;
}

}  // namespace ketl
