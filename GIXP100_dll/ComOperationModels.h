#pragma once
#include "ComOperationBase.h"

using StepParser = bool (*)(unsigned char* reply, int length, CommhosuInfo* records, int& index, int packet);

// The rings and parsers of a serial model under one firmware group.
struct SerialModelRings {
  int hourRing;
  int dayRing;
  StepParser hourParser;
  StepParser dayParser;
};

// One serial pedometer model: what differs between them is only this.
struct SerialModel {
  const char* className;        // for the time-out line
  int dayStopAbove;             // day reads end once the count exceeds it; -1: never
  const char* firmwareCodes[5]; // codes that select `listed`, null-terminated
  SerialModelRings listed;
  SerialModelRings other;
};

// The serial pedometer classes. Each reads its step packets with its own rings and
// parsers; CComOperation968 also reads prescription days from its own ring.
#define GIX_SERIAL_MODEL_CLASS(Name)                                                                        \
  class TRELM_EXPORT Name : public CComOperationBase {                                                     \
   public:                                                                                                 \
    bool GetData(int port, CommhosuInfo* records, int* recordCount, int kind, int* startPacket,           \
                 const char* lastDate, const char* lastTime, const char* deviceDateTime,                   \
                 const char* firmwareCode) override;                                                       \
    GIX_SERIAL_MODEL_EXTRA_##Name                                                                          \
  };

#define GIX_SERIAL_MODEL_EXTRA_CComOperation400
#define GIX_SERIAL_MODEL_EXTRA_CComOperation450
#define GIX_SERIAL_MODEL_EXTRA_CComOperation468
#define GIX_SERIAL_MODEL_EXTRA_CComOperation458
#define GIX_SERIAL_MODEL_EXTRA_CComOperation488
#define GIX_SERIAL_MODEL_EXTRA_CComOperation968                                                             \
  bool GetPresEveryData(int port, PresEveryData* results, int* resultCount, int* startPacket,              \
                        const char* lastDate, int lastTime, const char* deviceDateTime, int firmwareCode) override;
#define GIX_SERIAL_MODEL_EXTRA_CComOperation422
#define GIX_SERIAL_MODEL_EXTRA_CComOperation484
#define GIX_SERIAL_MODEL_EXTRA_CComOperation782
#define GIX_SERIAL_MODEL_EXTRA_CComOperation268
#define GIX_SERIAL_MODEL_EXTRA_CComOperation482
#define GIX_SERIAL_MODEL_EXTRA_CComOperation452

GIX_SERIAL_MODEL_CLASS(CComOperation400)
GIX_SERIAL_MODEL_CLASS(CComOperation450)
GIX_SERIAL_MODEL_CLASS(CComOperation468)
GIX_SERIAL_MODEL_CLASS(CComOperation458)
GIX_SERIAL_MODEL_CLASS(CComOperation488)
GIX_SERIAL_MODEL_CLASS(CComOperation968)
GIX_SERIAL_MODEL_CLASS(CComOperation422)
GIX_SERIAL_MODEL_CLASS(CComOperation484)
GIX_SERIAL_MODEL_CLASS(CComOperation782)
GIX_SERIAL_MODEL_CLASS(CComOperation268)
GIX_SERIAL_MODEL_CLASS(CComOperation482)
GIX_SERIAL_MODEL_CLASS(CComOperation452)

// The model table, by GIXTYPE 0 to 11.
const SerialModel& SerialModelOf(int gixType);
