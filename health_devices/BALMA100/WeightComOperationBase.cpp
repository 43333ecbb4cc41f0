/*
 * Defines the defaulted constructors and destructors of the scale interface and its
 * implementation.
 */
#include "WeightComOperationBase.h"

IWeightComOperation::IWeightComOperation() = default;
IWeightComOperation::~IWeightComOperation() = default;

CWeightComOperationBase::CWeightComOperationBase() = default;
CWeightComOperationBase::~CWeightComOperationBase() = default;
