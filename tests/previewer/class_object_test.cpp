// The class object and the counts that decide when the library may go,
// through the library's exports only.
#include <gtest/gtest.h>

#include <vector>

#include "com/preview_interfaces.hpp"
#include "preview_library.hpp"
#include "registration/identifiers.hpp"

namespace pm::previewer {
namespace {

using namespace pm::com;
using pm::testing::PreviewLibrary;

// Differs in its last digit from the class id text that the guid test checks, so a comparison of
// only the leading part would wrongly accept it.
constexpr CLSID kOtherClass = guid("{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C02}");
constexpr IID kUnknownInterface = guid("{0B1E2D3C-4A5B-6C7D-8E9F-A0B1C2D3E4F5}");

class ClassObjectTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes the test body be skipped, so no test calls into a library that
  // did not load.
  void SetUp() override { ASSERT_TRUE(lib.loaded()); }

  // Hands over a factory with one reference, which the caller must release. ASSERT cannot be used
  // in a function that returns a value, so a failure yields null and each caller checks for it.
  IClassFactory* factory() {
    void* p = nullptr;
    EXPECT_EQ(lib.get_class_object(CLSID_PreviewHandler, IID_IClassFactory, &p), S_OK);
    return static_cast<IClassFactory*>(p);
  }

  PreviewLibrary lib;
};

TEST_F(ClassObjectTest, ServesOnlyItsClassAndItsInterfaces) {
  // The pointer starts as a non-null dummy, so the check for null proves that the failed call
  // cleared it.
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(lib.get_class_object(kOtherClass, IID_IClassFactory, &p), hresult(0x80040111));
  EXPECT_EQ(p, nullptr);

  p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(lib.get_class_object(CLSID_PreviewHandler, kUnknownInterface, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);

  EXPECT_EQ(lib.get_class_object(CLSID_PreviewHandler, IID_IClassFactory, nullptr), E_POINTER);

  void* unknown = nullptr;
  ASSERT_EQ(lib.get_class_object(CLSID_PreviewHandler, IID_IUnknown, &unknown), S_OK);
  // A count of 0 after one Release shows that the call handed out exactly one reference.
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 0u);
}

TEST_F(ClassObjectTest, RefusesAggregation) {
  IClassFactory* f = factory();
  ASSERT_NE(f, nullptr);
  void* p = reinterpret_cast<void*>(0x1);
  // Any non-null outer object asks for aggregation, so the factory itself serves as one.
  EXPECT_EQ(f->CreateInstance(f, IID_IPreviewHandler, &p), hresult(0x80040110));
  EXPECT_EQ(p, nullptr);
  // The answer is S_OK while the factory is still held: a factory reference alone does not keep
  // the library, unlike an object or a lock.
  EXPECT_EQ(lib.can_unload_now(), S_OK) << "a refused object must not stay counted";
  EXPECT_EQ(f->Release(), 0u);
}

// Every interface answers the same identity, every AddRef is met by a
// Release, and the library may go only when no object and no lock is left.
TEST_F(ClassObjectTest, ReferencesAndCountsBalance) {
  IClassFactory* f = factory();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->AddRef(), 2u);
  EXPECT_EQ(f->Release(), 1u);

  EXPECT_EQ(f->LockServer(1), S_OK);
  EXPECT_EQ(f->LockServer(1), S_OK);
  EXPECT_EQ(f->Release(), 0u);
  EXPECT_EQ(lib.can_unload_now(), S_FALSE) << "locks outlive their factory";
  // The locks belong to the library, so a second factory can undo what the first one took. Two
  // locks need two unlocks: S_FALSE after the first, S_OK after the second.
  f = factory();
  EXPECT_EQ(f->LockServer(0), S_OK);
  EXPECT_EQ(lib.can_unload_now(), S_FALSE);
  EXPECT_EQ(f->LockServer(0), S_OK);
  EXPECT_EQ(lib.can_unload_now(), S_OK);

  void* created = nullptr;
  ASSERT_EQ(f->CreateInstance(nullptr, IID_IPreviewHandler, &created), S_OK);
  EXPECT_EQ(f->Release(), 0u);
  EXPECT_EQ(lib.can_unload_now(), S_FALSE) << "a live object keeps the library";
  auto* handler = static_cast<IPreviewHandler*>(created);

  void* identity = nullptr;
  ASSERT_EQ(handler->QueryInterface(IID_IUnknown, &identity), S_OK);
  const IID interfaces[] = {IID_IUnknown,      IID_IPreviewHandler, IID_IPreviewHandlerVisuals,
                            IID_IInitializeWithFile, IID_IObjectWithSite, IID_IOleWindow};
  // The count so far is the reference from CreateInstance plus the one in identity.
  ULONG refs = 2;
  std::vector<IUnknown*> held;
  for (const IID& iid : interfaces) {
    SCOPED_TRACE(to_registry_string(iid));
    void* p = nullptr;
    ASSERT_EQ(handler->QueryInterface(iid, &p), S_OK);
    ASSERT_NE(p, nullptr);
    // The cast from void* works for every interface in the list because each COM interface begins
    // with the methods of IUnknown.
    held.push_back(static_cast<IUnknown*>(p));
    ++refs;
    // Whichever interface it is reached through, it is the same object.
    void* back = nullptr;
    ASSERT_EQ(held.back()->QueryInterface(IID_IUnknown, &back), S_OK);
    EXPECT_EQ(back, identity);
    // In the first round refs is 3, back makes it 4, and this Release returns to 3.
    EXPECT_EQ(static_cast<IUnknown*>(back)->Release(), refs);
  }
  void* none = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(handler->QueryInterface(kUnknownInterface, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(handler->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);

  // After six rounds refs is 8, so the releases answer 7 down to 2. Those two are then given back
  // through identity and handler, and the library may go only after the last.
  for (IUnknown* p : held) EXPECT_EQ(p->Release(), --refs);
  EXPECT_EQ(static_cast<IUnknown*>(identity)->Release(), 1u);
  EXPECT_EQ(lib.can_unload_now(), S_FALSE);
  EXPECT_EQ(handler->Release(), 0u);
  EXPECT_EQ(lib.can_unload_now(), S_OK);
}

TEST_F(ClassObjectTest, AnObjectAskedForAnUnknownInterfaceIsNotKept) {
  IClassFactory* f = factory();
  ASSERT_NE(f, nullptr);
  void* p = reinterpret_cast<void*>(0x1);
  // The object is made before its interface is asked for, so the refusal must also leave the
  // object count at zero, as checked below.
  EXPECT_EQ(f->CreateInstance(nullptr, kUnknownInterface, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(f->Release(), 0u);
  EXPECT_EQ(lib.can_unload_now(), S_OK);
}

}  // namespace
}  // namespace pm::previewer
