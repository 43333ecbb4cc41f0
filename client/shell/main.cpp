#include <cstdio>

#include "FactoryOperation.h"
#include "ZolviControl.h"

int main() {
  // The load-time links the client needs: the service client and the pedometer factory.
  CZolviControl control;
  if (CFactoryOperation::CreateInstance(0) == nullptr)
    std::puts("trelm: the main window is not built yet");
  return 0;
}
