/*
 * Translates transfer outcomes into the internet API's error numbers, and those numbers into
 * English text. The two steps are independent: ErrorNumber maps a Failure through a switch, while
 * InternetErrorText searches a constant table by number, so a caller can also ask for the text of
 * a number that no Failure produces. Neither keeps mutable state, so there is no order of calls to
 * observe.
 */
#include "platform/net/InternetErrors.h"

#include "platform/net/WinInet.h"

namespace plat::net {
namespace {

struct ErrorEntry {
  DWORD number;
  const char* text;
};

// Wider than what ErrorNumber returns: ERROR_INTERNET_INCORRECT_PASSWORD, for one, has a text but
// no Failure. Entry order does not matter as long as each number appears once, because the search
// stops at the first match.
constexpr ErrorEntry kErrorTexts[] = {
    {ERROR_INTERNET_OUT_OF_HANDLES, "No more handles could be generated at this time."},
    {ERROR_INTERNET_TIMEOUT, "The operation timed out."},
    {ERROR_INTERNET_INTERNAL_ERROR, "An internal error occurred."},
    {ERROR_INTERNET_INVALID_URL, "The URL is invalid."},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "The URL scheme could not be recognized or is not supported."},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name or address could not be resolved."},
    {ERROR_INTERNET_INVALID_OPTION, "An invalid option value was specified."},
    {ERROR_INTERNET_OPERATION_CANCELLED, "The operation was canceled."},
    {ERROR_INTERNET_INCORRECT_PASSWORD, "The user name or password is incorrect."},
    {ERROR_INTERNET_INCORRECT_HANDLE_TYPE, "The type of handle supplied is incorrect for this operation."},
    {ERROR_INTERNET_CANNOT_CONNECT, "A connection with the server could not be established."},
    {ERROR_INTERNET_CONNECTION_ABORTED, "The connection with the server was terminated abnormally."},
    {ERROR_INTERNET_CONNECTION_RESET, "The connection with the server was reset."},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID, "The server certificate has expired or is not yet valid."},
    {ERROR_INTERNET_SEC_CERT_CN_INVALID, "The server certificate was issued for another host name."},
    {ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR, "The page is redirected from a plain to a secure address."},
    {ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR, "The page is redirected from a secure to a plain address."},
    {ERROR_INTERNET_INVALID_CA, "The server certificate is not signed by a trusted authority."},
    {ERROR_HTTP_HEADER_NOT_FOUND, "The requested header could not be located."},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, "The server response could not be parsed."},
    {ERROR_HTTP_INVALID_QUERY_REQUEST, "The request made to HttpQueryInfo is invalid."},
    {ERROR_HTTP_REDIRECT_FAILED, "The redirection failed."},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "A secure channel could not be established."},
};

}  // namespace

// A new Failure needs its own case here, and a row in kErrorTexts if its number is to have a text.
DWORD ErrorNumber(Failure failure) {
  switch (failure) {
    case Failure::None: return ERROR_SUCCESS;
    case Failure::Timeout: return ERROR_INTERNET_TIMEOUT;
    case Failure::NameNotResolved: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case Failure::CannotConnect: return ERROR_INTERNET_CANNOT_CONNECT;
    case Failure::ConnectionReset: return ERROR_INTERNET_CONNECTION_RESET;
    case Failure::InvalidResponse: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case Failure::InvalidUrl: return ERROR_INTERNET_INVALID_URL;
    // This is a general system number rather than an internet one, as are ERROR_SUCCESS and
    // ERROR_NOT_ENOUGH_MEMORY. None of the three is in kErrorTexts, so InternetErrorText gives
    // nullptr for them.
    case Failure::InvalidRequest: return ERROR_INVALID_PARAMETER;
    case Failure::RedirectToSecure: return ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR;
    case Failure::RedirectToPlain: return ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR;
    case Failure::RedirectFailed: return ERROR_HTTP_REDIRECT_FAILED;
    case Failure::CertDateInvalid: return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case Failure::CertNameInvalid: return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case Failure::CertAuthorityInvalid: return ERROR_INTERNET_INVALID_CA;
    case Failure::SecureFailure: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case Failure::OutOfMemory: return ERROR_NOT_ENOUGH_MEMORY;
    case Failure::Internal: return ERROR_INTERNET_INTERNAL_ERROR;
    case Failure::Aborted: return ERROR_INTERNET_OPERATION_CANCELLED;
  }
  // Reached only by a value outside the cases above. With no default label, compilers that check
  // enum switches can still warn about a missing enumerator.
  return ERROR_INTERNET_INTERNAL_ERROR;
}

// The result points to a string literal: it stays valid for the life of the program and must not
// be freed.
const char* InternetErrorText(DWORD error) {
  for (const auto& entry : kErrorTexts)
    if (entry.number == error) return entry.text;
  // Unknown numbers give nullptr, not an empty string, so callers must test before using the text.
  return nullptr;
}

}  // namespace plat::net
