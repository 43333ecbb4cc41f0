#pragma once
#include "GixType.h"
#include "IComOperation.h"
#include "TrelmExport.h"

// Hands out the one live operations object of the library: each CreateInstance
// deletes the previous object, whatever its type.
class TRELM_EXPORT CFactoryOperation {
 public:
  CFactoryOperation();
  CFactoryOperation(const CFactoryOperation& other);
  CFactoryOperation& operator=(const CFactoryOperation& other);
  virtual ~CFactoryOperation();

  static IComOperation* CreateInstance(GIXTYPE type);
  static void Release();
  IComOperation* CreateBaseInstance();
  void ReleaseBase();

  static IComOperation* s_ComOpIns;

 private:
  IComOperation* m_baseInstance = nullptr;  // not owned by copies
};
