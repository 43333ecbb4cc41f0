#include "FactoryOperation.h"

IComOperation* CFactoryOperation::CreateInstance(int) { return nullptr; }
