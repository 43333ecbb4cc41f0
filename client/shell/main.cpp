#include <cstdio>

#include "FactoryOperation.h"
#include "ZolviControl.h"

int main() {
  // The load-time links the client needs: the service client and the pedometer factory.
  CZolviControl control;
  IComOperation* operation = CFactoryOperation::CreateInstance(static_cast<GIXTYPE>(0));
  std::printf("trelm: pedometer library %s; the main window is not built yet\n",
              operation != nullptr ? "loaded" : "missing");
  return 0;
}
