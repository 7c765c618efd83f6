// The failures of the HTTP client and of the decoding of a response body, in a header of
// their own so that the body decoder need not know the client.
#pragma once

#include <string>
#include <utility>

#include "net/IdException.h"

namespace velomaris {

// The server answered with a status the client does not accept. The message is the status
// line as received ("HTTP/1.1 404 Not Found"); ReplyCode() is the status code.
class EIdHTTPProtocolException : public EIdProtocolReplyError {
public:
    EIdHTTPProtocolException(int statusCode, std::string statusLine, std::string errorBody)
        : EIdProtocolReplyError(statusCode, std::move(statusLine)),
          errorBody_(std::move(errorBody)) {}
    // The response body, read with a 2000 ms time-out.
    const std::string& ErrorBody() const noexcept { return errorBody_; }

private:
    std::string errorBody_;
};

// An https URL on a client without the secure transport (TIdSSLIOHandlerSocketOpenSSL) as
// its IO handler.
class EIdIOHandlerPropInvalid : public EIdException {
public:
    EIdIOHandlerPropInvalid() : EIdException("IOHandler value is not valid") {}
};

// The response is bigger than the client will hold in memory (see TIdCustomHTTP limits).
class EIdHTTPResponseTooLarge : public EIdException {
public:
    using EIdException::EIdException;
};

// A chunk size line of a chunked body that cannot be a valid size.
class EIdHTTPInvalidChunkSize : public EIdException {
public:
    using EIdException::EIdException;
};

// The connection ended before the whole body had arrived: before the announced length, or
// before the last (zero-size) chunk. The message names what arrived and what was announced.
class EIdHTTPBodyTruncated : public EIdException {
public:
    using EIdException::EIdException;
};

// A "Content-Length" that is negative, not a number, or given twice with different values
// (RFC 9112 section 6.3): where the body ends cannot be known.
class EIdHTTPInvalidContentLength : public EIdException {
public:
    using EIdException::EIdException;
};

// A body whose "Content-Encoding" is not one the client decodes (gzip, x-gzip, deflate,
// identity), or whose compressed data is damaged or incomplete.
class EIdHTTPContentEncodingError : public EIdException {
public:
    using EIdException::EIdException;
};

// A request header line that would break the request apart (CR, LF or NUL inside it).
class EIdHTTPInvalidRequestHeader : public EIdException {
public:
    using EIdException::EIdException;
};

}  // namespace velomaris
