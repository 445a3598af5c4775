#pragma once
// Turns a failure of the transfer library into one of our transport codes (net/inet_errors.h),
// so that callers see the same codes and texts whatever library carries the request.

#include <cstdint>

namespace ketl {

// transferCode: the library's result code; osErrno: the socket error it saw (0 if none);
// verifyResult: the certificate check's result code (0 when the chain was accepted).
// Our own aborts (receive timeout, cancel) are mapped by the caller.
int32_t InetCodeForTransferFailure(int transferCode, long osErrno, long verifyResult);

// Which step of a request a failure belongs to.
enum class HttpFailureStep {
    Connect,  // nothing reached the server: bad address, name not resolved, refused, timed out
    Send,     // connected, but no complete reply header came back (TLS, reset, silence)
    Read,     // the reply header came, the body did not arrive whole
};

// Failures that only happen before a connection stands are Connect failures whenever they
// happen (also while following a redirect), TLS handshake failures are Send failures; the
// others belong to the step the request had reached: connected means the request was about to
// go out, replyHeaderIn that a final reply header had arrived.
HttpFailureStep FailureStep(int transferCode, bool connected, bool replyHeaderIn);

}  // namespace ketl
