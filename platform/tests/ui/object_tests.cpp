/*
 * Checks run-time class information and the shared memory exception. A small hierarchy, CCircle
 * under CShape and CLine beside them, supports the tests for kinds, checked casts and creation.
 * Name lookup depends on the module state in force, so one test looks up the same name before and
 * after switching it.
 */
#include <gtest/gtest.h>

#include "kpl/afx.h"

class CShape : public CObject {
  DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
  DECLARE_DYNCREATE(CCircle)

 public:
  // The initial value lets a test see that an object made through its class was really
  // constructed.
  int m_radius = 5;
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

class CLine : public CObject {
  DECLARE_DYNCREATE(CLine)
};
IMPLEMENT_DYNCREATE(CLine, CObject)

namespace {

TEST(RunTimeClass, KindsFollowTheBaseChain) {
  CCircle circle;
  CObject* object = &circle;
  EXPECT_EQ(object->GetRuntimeClass(), RUNTIME_CLASS(CCircle));
  EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, "CCircle");
  EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(object->IsKindOf(RUNTIME_CLASS(CLine)));
  EXPECT_EQ(DYNAMIC_DOWNCAST(CShape, object), &circle);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CLine, object), nullptr);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CShape, static_cast<CObject*>(nullptr)), nullptr);
  CShape shape;
  EXPECT_EQ(DYNAMIC_DOWNCAST(CCircle, &shape), nullptr);
}

TEST(RunTimeClass, ClassesAreCreatedByClassAndByNameUnderTheirModulesState) {
  EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);  // not creatable by class
  EXPECT_EQ(CRuntimeClass::FromName("CCircle"), nullptr);       // the host's state knows no such class
  // Switches the module state until the end of the test. The same name that was not found just
  // above is now found.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CRuntimeClass* cls = CRuntimeClass::FromName(u"CCircle");
  ASSERT_EQ(cls, RUNTIME_CLASS(CCircle));
  CObject* created = cls->CreateObject();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CCircle, created)->m_radius, 5);
  delete created;
  EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
  // Names are matched with their exact case.
  EXPECT_EQ(CRuntimeClass::FromName("ccircle"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName(static_cast<LPCSTR>(nullptr)), nullptr);
}

TEST(Exceptions, MemoryExceptionIsOneSharedObjectThatDeleteKeeps) {
  CMemoryException* first = nullptr;
  try {
    AfxThrowMemoryException();
  } catch (CMemoryException* e) {
    first = e;
    // Eight places include the terminator, so the message is cut to seven characters, "Out of ",
    // and the call still succeeds.
    WCHAR text[8];
    EXPECT_TRUE(e->GetErrorMessage(text, 8));
    EXPECT_EQ(std::u16string(text), u"Out of ");
    e->Delete();
  }
  ASSERT_NE(first, nullptr);
  try {
    AfxThrowMemoryException();
  } catch (CException* e) {
    // The same address after Delete shows that the object was kept for the next throw.
    EXPECT_EQ(e, first);
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
    e->Delete();
  }
}

}  // namespace
