#pragma once
// The automatic install's progress bar: the client's flat progress bar (the done part,
// the rest, the percentage in the middle) without its white rounded ends, which the
// helper's window does not need.
#include "MyNewProCtrl.h"

class CMyProCtrl : public CMyNewProCtrl {
 public:
  CMyProCtrl() { m_bRoundEnds = false; }
};
