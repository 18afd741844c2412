/*
 * Maps result codes to their symbolic names by a linear search of a fixed table.
 */
#include "com/hresult.hpp"

namespace pm::com {

const char* hresult_name(HRESULT hr) {
  struct Named {
    HRESULT code;
    const char* name;
  };
  // A constant added to hresult.hpp needs a row here too, or its name is not found.
  static constexpr Named kNames[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_NOTIMPL, "E_NOTIMPL"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_POINTER, "E_POINTER"},
      {E_ABORT, "E_ABORT"},
      {E_FAIL, "E_FAIL"},
      {E_UNEXPECTED, "E_UNEXPECTED"},
      {E_ACCESSDENIED, "E_ACCESSDENIED"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
      {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
      {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
  };
  for (const Named& n : kNames) {
    if (n.code == hr) return n.name;
  }
  // Success codes can end here too: 2, for instance, matches no row.
  return nullptr;
}

}  // namespace pm::com
