#pragma once
// The class object of PreviewHandler. Each DllGetClassObject call makes one;
// factories are not counted, only their locks.
#include "com/ref_count.hpp"
#include "com/unknown.hpp"

namespace pm::previewer {

class PmClassFactory final : public com::IClassFactory {
 public:
  // Starts with one reference, owned by the caller.
  PmClassFactory() = default;
  PmClassFactory(const PmClassFactory&) = delete;
  PmClassFactory& operator=(const PmClassFactory&) = delete;

  com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override;
  com::ULONG AddRef() override;
  com::ULONG Release() override;

  com::HRESULT CreateInstance(com::IUnknown* outer, com::REFIID riid, void** ppv) override;
  com::HRESULT LockServer(com::BOOL lock) override;

 private:
  ~PmClassFactory() = default;

  com::RefCount refs_;
};

}  // namespace pm::previewer
