#pragma once
#include <vector>

#include "IGloComOperation.h"

// What the meter models share: the receive buffer for the meter's serial frames and the
// de-stuffed bytes of a record download.
class CGloComOperationBase : public IGloComOperation {
 public:
  static constexpr int kFrameCapacity = 16384;

  CGloComOperationBase();
  ~CGloComOperationBase() override;

 protected:
  unsigned char m_GloRecvBuf[kFrameCapacity];
  int m_nGloRecvLen = 0;
  std::vector<int> m_vecFrameBytes;
};

class CGloComOperation807 : public CGloComOperationBase {};
class CGloComOperation867 : public CGloComOperationBase {};
class CGloComOperation857A887 : public CGloComOperationBase {};
