/*
 * Construction zero-fills the receive buffer, so a new object holds no stray bytes.
 */
#include "GloComOperationBase.h"

IGloComOperation::IGloComOperation() = default;
IGloComOperation::~IGloComOperation() = default;

CGloComOperationBase::CGloComOperationBase() : m_GloRecvBuf{} {}
CGloComOperationBase::~CGloComOperationBase() = default;
