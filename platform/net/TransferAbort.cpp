#include "platform/net/TransferAbort.h"

namespace plat::net {
namespace {

thread_local const AbortFlag* t_flag = nullptr;

}  // namespace

AbortScope::AbortScope(const AbortFlag& flag) : outer_(t_flag) { t_flag = &flag; }

AbortScope::~AbortScope() { t_flag = outer_; }

bool TransferAborted() { return t_flag && t_flag->Raised(); }

}  // namespace plat::net
