/*
 * Splits the upload road's operations over state classes: the base refuses each operation, and a
 * derived class overrides just those it carries. A CTRL_STATE value is turned into its object by
 * ZolviStateObject, and the operation is then called through the base pointer. Since the objects
 * are shared, the network operations receive the calling control as an argument; what belongs to
 * one control must not be kept in a state.
 */
#pragma once
#include "ZolviControl.h"

// The states of the pedometer upload road. There is one object per state class in the
// process, made on first selection and kept until the process ends; every control shares
// them. A state answers false to the operations it does not carry.
class IZolviState {
 public:
  virtual ~IZolviState() = default;
  // This default and those below return false without touching their output arguments. A caller
  // that reads the message or code after a refusal finds what it put there itself.
  virtual bool SerchDeviceSomething(MachineInfo& info, GIXTYPE& type) { return false; }
  virtual bool BindQuery(wchar_t* text, MachineInfo info, GixBindQueryInfo& result, char* message, int& code,
                         CZolviControl* control) {
    return false;
  }
  virtual bool DataUpload(const char* accessToken, const MachineInfo& info, const CommHosuInitInfo& initInfo,
                          const int& dayPackage, const int& hourPackage, int& dayCount, int& hourCount,
                          CommhosuInfo* days, CommhosuInfo* hours, PresEveryData* prescriptions, char* pageUrl,
                          char* hmsUrl, char* message, int& code, CZolviControl* control) {
    return false;
  }
  // These hold places in the virtual table ahead of RegistUsr and BindUsr. Removing or moving them
  // shifts the later slots, so code built against the old order would call the wrong function.
  virtual bool Reserved4(void*) { return false; }
  virtual bool Reserved5(void*) { return false; }
  virtual bool RegistUsr(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province, wchar_t* city,
                         MachineInfo info, CommHosuInitInfo initInfo, char* initDate, char* message, int& code,
                         CZolviControl* control) {
    return false;
  }
  virtual bool BindUsr(wchar_t* userName, wchar_t* password, MachineInfo info, CommHosuInitInfo initInfo,
                       char* initDate, char* bindFlag, int bindType, char* message, int& code,
                       CZolviControl* control) {
    return false;
  }
};

// These four override nothing, so every operation is refused while one of them is selected.
class CZolviIdleState : public IZolviState {};
class CUploadedState : public IZolviState {};
class CReadyState : public IZolviState {};
class CNoUserState : public IZolviState {};

class CDeviceDistinguishState : public IZolviState {
 public:
  bool SerchDeviceSomething(MachineInfo& info, GIXTYPE& type) override;
};

class CBindQueryState : public IZolviState {
 public:
  CBindQueryState();
  bool BindQuery(wchar_t* text, MachineInfo info, GixBindQueryInfo& result, char* message, int& code,
                 CZolviControl* control) override;

 private:
  // One state object serves every control, so they all share this pointer too. It has no
  // initializer here; the constructor has to set it.
  CHttpClient* m_pHttpClient;
};

class CDataUploadingState : public IZolviState {
 public:
  CDataUploadingState();
  bool DataUpload(const char* accessToken, const MachineInfo& info, const CommHosuInitInfo& initInfo,
                  const int& dayPackage, const int& hourPackage, int& dayCount, int& hourCount, CommhosuInfo* days,
                  CommhosuInfo* hours, PresEveryData* prescriptions, char* pageUrl, char* hmsUrl, char* message,
                  int& code, CZolviControl* control) override;

 private:
  CHttpClient* m_pHttpClient;
};

// Registration and binding of an existing account both belong to this one state, so choosing
// between them needs no change of state.
class CRegisteringState : public IZolviState {
 public:
  bool RegistUsr(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province, wchar_t* city,
                 MachineInfo info, CommHosuInitInfo initInfo, char* initDate, char* message, int& code,
                 CZolviControl* control) override;
  bool BindUsr(wchar_t* userName, wchar_t* password, MachineInfo info, CommHosuInitInfo initInfo, char* initDate,
               char* bindFlag, int bindType, char* message, int& code, CZolviControl* control) override;
};

// The process-wide object of a state value (0..7), made on first use; null for any other
// value.
IZolviState* ZolviStateObject(CTRL_STATE state);
