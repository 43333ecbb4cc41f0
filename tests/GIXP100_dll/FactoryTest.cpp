/*
 * Checks that CFactoryOperation makes the right operation class for each device type and manages
 * its lifetime. CreateInstance keeps one live object in the static s_ComOpIns and deletes the one
 * before it; Release deletes it and clears the pointer. The base instance belongs to a factory
 * object and has its own release call.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "ComOperationModels.h"
#include "FactoryOperation.h"
#include "TestFolders.h"

namespace {

TEST(Factory, EachSerialTypeMakesItsClass) {
  UseTestFolders();
  // The position in this array is the numeric type value, so its order must match GIXTYPE.
  const std::type_info* expected[] = {&typeid(CComOperation400), &typeid(CComOperation450), &typeid(CComOperation468),
                                      &typeid(CComOperation458), &typeid(CComOperation488), &typeid(CComOperation968),
                                      &typeid(CComOperation422), &typeid(CComOperation484), &typeid(CComOperation782),
                                      &typeid(CComOperation268), &typeid(CComOperation482), &typeid(CComOperation452)};
  for (int type = 0; type < 12; ++type) {
    IComOperation* op = CFactoryOperation::CreateInstance(static_cast<GIXTYPE>(type));
    ASSERT_NE(op, nullptr) << type;
    EXPECT_EQ(typeid(*op), *expected[type]) << type;
    EXPECT_EQ(CFactoryOperation::s_ComOpIns, op);
  }
  CFactoryOperation::Release();
  EXPECT_EQ(CFactoryOperation::s_ComOpIns, nullptr);
  CFactoryOperation::Release();  // nothing to release: no harm
}

TEST(Factory, KeepsOneLiveObject) {
  UseTestFolders();
  // The sanitizer's leak check fails the run if a replaced object were not deleted.
  IComOperation* first = CFactoryOperation::CreateInstance(GIX_RX968);
  IComOperation* second = CFactoryOperation::CreateInstance(GIX_RX968);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(CFactoryOperation::s_ComOpIns, second);
  (void)first;
  // A refused type still ends the live object, so pointers obtained earlier are invalid after a
  // failed call as well.
  EXPECT_EQ(CFactoryOperation::CreateInstance(GIX_TYPEERROR), nullptr);
  EXPECT_EQ(CFactoryOperation::s_ComOpIns, nullptr);
  EXPECT_EQ(CFactoryOperation::CreateInstance(static_cast<GIXTYPE>(-1)), nullptr);
  EXPECT_EQ(CFactoryOperation::CreateInstance(static_cast<GIXTYPE>(99)), nullptr);
}

TEST(Factory, BaseInstanceIsSeparate) {
  UseTestFolders();
  CFactoryOperation factory;
  IComOperation* base = factory.CreateBaseInstance();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(typeid(*base), typeid(CComOperation400));
  IComOperation* live = CFactoryOperation::CreateInstance(GIX_RX488);
  EXPECT_NE(live, base);
  // Release handles only the live object; the base needs ReleaseBase.
  CFactoryOperation::Release();
  factory.ReleaseBase();
}

TEST(Factory, ReservedSlotsAnswerOneAndTheBaseReadsNothing) {
  UseTestFolders();
  IComOperation* op = CFactoryOperation::CreateInstance(GIX_RX422);
  EXPECT_EQ(op->Reserved73(1, 2, 3), 1);
  EXPECT_EQ(op->Reserved81(1, 2, 3, 4, 5, 6, 7, 8, 9), 1);
  EXPECT_EQ(op->FreeBuffer(CString(L"text")), 1);
  // Starting from -1 shows that both outputs are really set to 0.
  int percent = -1, kind = -1;
  EXPECT_TRUE(op->GetReadProgress(percent, kind));
  EXPECT_EQ(percent, 0);
  EXPECT_EQ(kind, 0);
  CFactoryOperation::Release();
}

}  // namespace
