/*
 * Creates the operations object for a pedometer type, using GIXTYPE as an index into kMakers,
 * whose order must therefore match the enum. CreateInstance replaces the shared object in
 * s_ComOpIns and Release deletes it, so pointers handed out earlier end with either call. The base
 * object is separate and lasts until ReleaseBase.
 */
#include "FactoryOperation.h"

#include <new>

#include "ComOperation442.h"
#include "ComOperation988.h"
#include "ComOperationBlueSteps.h"
#include "ComOperationModels.h"

IComOperation* CFactoryOperation::s_ComOpIns = nullptr;

namespace {

using Maker = IComOperation* (*)();

// Gives null instead of throwing when memory runs out, and CreateInstance passes that null on.
template <class T>
IComOperation* Make() {
  return new (std::nothrow) T;
}

// GIXTYPE -> class.
constexpr Maker kMakers[] = {
    Make<CComOperation400>, Make<CComOperation450>, Make<CComOperation468>, Make<CComOperation458>,
    Make<CComOperation488>, Make<CComOperation968>, Make<CComOperation422>, Make<CComOperation484>,
    Make<CComOperation782>, Make<CComOperation268>, Make<CComOperation482>, Make<CComOperation452>,
    Make<CComOperation868>, Make<CComOperation862>, Make<CComOperation862>, Make<CComOperation988>,
    Make<CComOperation442>,
};

}  // namespace

CFactoryOperation::CFactoryOperation() = default;
// Copies the pointer, not the object: once one factory has called ReleaseBase, the pointer in its
// copies is no longer valid.
CFactoryOperation::CFactoryOperation(const CFactoryOperation& other) : m_baseInstance(other.m_baseInstance) {}
CFactoryOperation& CFactoryOperation::operator=(const CFactoryOperation& other) {
  m_baseInstance = other.m_baseInstance;
  return *this;
}
CFactoryOperation::~CFactoryOperation() = default;

IComOperation* CFactoryOperation::CreateInstance(GIXTYPE type) {
  Release();
  if (s_ComOpIns) return s_ComOpIns;
  const int index = static_cast<int>(type);
  // The previous object is already gone here, so an unknown type leaves no instance at all.
  if (index < 0 || index >= static_cast<int>(std::size(kMakers)) || !kMakers[index]) return nullptr;
  s_ComOpIns = kMakers[index]();
  return s_ComOpIns;
}

void CFactoryOperation::Release() {
  delete s_ComOpIns;
  s_ComOpIns = nullptr;
}

IComOperation* CFactoryOperation::CreateBaseInstance() {
  m_baseInstance = Make<CComOperation400>();
  return m_baseInstance;
}

void CFactoryOperation::ReleaseBase() {
  delete m_baseInstance;
  m_baseInstance = nullptr;
}
