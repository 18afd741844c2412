// The class object and the counts that decide when the library may go,
// through the library's exports only.
#include <gtest/gtest.h>

#include "com/preview_interfaces.hpp"
#include "identifiers.hpp"
#include "preview_library.hpp"

namespace pm::previewer {
namespace {

using namespace pm::com;
using pm::testing::PreviewLibrary;

constexpr CLSID kOtherClass = guid("{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C02}");
constexpr IID kUnknownInterface = guid("{0B1E2D3C-4A5B-6C7D-8E9F-A0B1C2D3E4F5}");

class ClassObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib.loaded()); }

  IClassFactory* factory() {
    void* p = nullptr;
    EXPECT_EQ(lib.get_class_object(CLSID_PreviewHandler, IID_IClassFactory, &p), S_OK);
    return static_cast<IClassFactory*>(p);
  }

  PreviewLibrary lib;
};

TEST_F(ClassObjectTest, ServesOnlyItsClassAndItsInterfaces) {
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(lib.get_class_object(kOtherClass, IID_IClassFactory, &p), hresult(0x80040111));
  EXPECT_EQ(p, nullptr);

  p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(lib.get_class_object(CLSID_PreviewHandler, kUnknownInterface, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);

  EXPECT_EQ(lib.get_class_object(CLSID_PreviewHandler, IID_IClassFactory, nullptr), E_POINTER);

  void* unknown = nullptr;
  ASSERT_EQ(lib.get_class_object(CLSID_PreviewHandler, IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 0u);
}

TEST_F(ClassObjectTest, RefusesAggregation) {
  IClassFactory* f = factory();
  ASSERT_NE(f, nullptr);
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(f->CreateInstance(f, IID_IPreviewHandler, &p), hresult(0x80040110));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(lib.can_unload_now(), S_OK) << "a refused object must not stay counted";
  EXPECT_EQ(f->Release(), 0u);
}

}  // namespace
}  // namespace pm::previewer
