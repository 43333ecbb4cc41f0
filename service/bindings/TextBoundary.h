#pragma once
// Narrow texts of the message objects are GBK inside the process and UTF-8 on the wire
// (the engine runs with SOAP_C_UTFSTRING). The proxies convert at their boundary: every
// text reachable from a request before it is sent, every text of a response after it
// is read.
#include <functional>
#include <vector>

#include "stdsoap2.h"

namespace svc {

// Runs a traversal of a message object with the engine's pointer marks enabled, so it
// walks into every nested object once.
using Traversal = std::function<void(soap_walker* walker)>;
void Traverse(soap* context, const Traversal& traversal, soap_walker* walker);

// Points every non-ASCII text of a request at a UTF-8 copy in the context's memory and
// puts the caller's pointers back when it ends, so the caller's object is unchanged.
class RequestTexts {
 public:
  template <class Request>
  RequestTexts(soap* context, Request* request) {
    if (request) Convert(context, [&](soap_walker* w) { request->soap_traverse(context, nullptr, w, nullptr); });
  }
  ~RequestTexts();
  RequestTexts(const RequestTexts&) = delete;
  RequestTexts& operator=(const RequestTexts&) = delete;

  struct Swap {
    char** member;
    char* original;
  };

 private:
  void Convert(soap* context, const Traversal& traversal);
  std::vector<Swap> swaps_;
};

// Converts every text of a response from UTF-8 to GBK; the copies live in the
// context's memory, like the texts they replace.
void ResponseTextsToGbk(soap* context, const Traversal& traversal);

// The same for the texts of a received SOAP fault.
void FaultTextsToGbk(soap* context);

template <class Response>
void ResponseTextsToGbk(soap* context, Response* response) {
  if (response) ResponseTextsToGbk(context, [&](soap_walker* w) { response->soap_traverse(context, nullptr, w, nullptr); });
}

}  // namespace svc
