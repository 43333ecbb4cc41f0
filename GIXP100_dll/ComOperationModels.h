#pragma once
#include "ComOperationBase.h"
#include "GixType.h"

// A serial pedometer model: the base's serial operations, and the step download with the
// rings and packet parsers of the model's row of the model table (ComOperationModels.cpp).
template <GIXTYPE Model>
class TRELM_EXPORT CSerialModelOperation : public CComOperationBase {
 public:
  bool GetData(int port, CommhosuInfo* records, int* recordCount, int kind, int* startPacket, const char* lastDate,
               const char* lastTime, const char* deviceDateTime, const char* firmwareCode) override {
    return DownloadSteps(Model, port, records, recordCount, kind, startPacket, lastDate, lastTime, deviceDateTime,
                         firmwareCode);
  }
};

// The twelve serial models, GIXTYPE 0 to 11.
class TRELM_EXPORT CComOperation400 : public CSerialModelOperation<GIX_ZE400> {};
class TRELM_EXPORT CComOperation450 : public CSerialModelOperation<GIX_RX450> {};
class TRELM_EXPORT CComOperation468 : public CSerialModelOperation<GIX_RX468> {};
class TRELM_EXPORT CComOperation458 : public CSerialModelOperation<GIX_RX458> {};
class TRELM_EXPORT CComOperation488 : public CSerialModelOperation<GIX_RX488> {};
class TRELM_EXPORT CComOperation422 : public CSerialModelOperation<GIX_RX422> {};
class TRELM_EXPORT CComOperation484 : public CSerialModelOperation<GIX_RX484> {};
class TRELM_EXPORT CComOperation782 : public CSerialModelOperation<GIX_RX782> {};
class TRELM_EXPORT CComOperation268 : public CSerialModelOperation<GIX_RX268> {};
class TRELM_EXPORT CComOperation482 : public CSerialModelOperation<GIX_RX482> {};
class TRELM_EXPORT CComOperation452 : public CSerialModelOperation<GIX_RX452> {};

// The RX968 also reads its prescription days from a ring of its own.
class TRELM_EXPORT CComOperation968 : public CSerialModelOperation<GIX_RX968> {
 public:
  bool GetPresEveryData(int port, PresEveryData* results, int* resultCount, int* startPacket, const char* lastDate,
                        int lastTime, const char* deviceDateTime, int firmwareCode) override;
};
