#include "TextBoundary.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win/CodePage.h"
#include "soapH.h"

namespace svc {
namespace {

thread_local std::vector<RequestTexts::Swap>* tRequestSwaps = nullptr;

bool IsAscii(const char* text) {
  return std::all_of(text, text + std::strlen(text), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char* CopyToContext(soap* context, const std::string& text) {
  char* copy = static_cast<char*>(soap_malloc(context, text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// A text member in a request: GBK to UTF-8, the original remembered.
void VisitRequest(soap* context, void* object, int type, const char*, const char*) {
  if (type != SOAP_TYPE_string || !tRequestSwaps) return;
  char** member = static_cast<char**>(object);
  if (!*member || IsAscii(*member)) return;
  char* utf8 = CopyToContext(context, plat::GbkToUtf8(*member));
  if (!utf8) return;
  tRequestSwaps->push_back({member, *member});
  *member = utf8;
}

// A text member in a response: UTF-8 to GBK.
void VisitResponse(soap* context, void* object, int type, const char*, const char*) {
  if (type != SOAP_TYPE_string) return;
  char** member = static_cast<char**>(object);
  if (!*member || IsAscii(*member)) return;
  if (char* gbk = CopyToContext(context, plat::Utf8ToGbk(*member))) *member = gbk;
}

}  // namespace

void Traverse(soap* context, const Traversal& traversal, soap_walker* walker) {
  // In literal mode the engine's marks are off and pointer traversals would not descend;
  // an encoding style switches them on for the walk. The marks go with the next call's
  // soap_begin.
  const char* encodingStyle = context->encodingStyle;
  context->encodingStyle = "";
  traversal(walker);
  context->encodingStyle = encodingStyle;
}

void RequestTexts::Convert(soap* context, const Traversal& traversal) {
  tRequestSwaps = &swaps_;
  Traverse(context, traversal, &VisitRequest);
  tRequestSwaps = nullptr;
}

RequestTexts::~RequestTexts() {
  for (auto it = swaps_.rbegin(); it != swaps_.rend(); ++it) *it->member = it->original;
}

void ResponseTextsToGbk(soap* context, const Traversal& traversal) { Traverse(context, traversal, &VisitResponse); }

void FaultTextsToGbk(soap* context) {
  if (SOAP_ENV__Fault* fault = context->fault) {
    Traverse(context, [&](soap_walker* w) { soap_traverse_SOAP_ENV__Fault(context, fault, nullptr, w, nullptr); },
             &VisitResponse);
  }
}

}  // namespace svc
