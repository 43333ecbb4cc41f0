#include "ZolviControl.h"

CZolviControl::CZolviControl() = default;
CZolviControl::~CZolviControl() = default;
