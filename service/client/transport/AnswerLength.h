#pragma once
// The length an answer's head claims, held to what a service answer can be before the
// engine acts on it: the engine allocates the whole claimed length for the body of an
// answer that is no SOAP message (a redirect, an error page) before it reads a byte.
#include <cstdint>

#include "stdsoap2.h"

namespace svc {

// The longest answer a proxy takes, claimed or received.
constexpr std::uint64_t kMaxAnswerBytes = std::uint64_t{64} << 20;

// Whether a Content-Length value is a decimal count of at most kMaxAnswerBytes (blanks
// around it allowed).
bool AnswerLengthWithinBounds(const char* value);

// Once per context: a head whose Content-Length is out of bounds ends the call with
// SOAP_LENGTH, and reading ends past kMaxAnswerBytes.
void LimitAnswerLength(struct soap* soap);

}  // namespace svc
