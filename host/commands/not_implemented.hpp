#pragma once
// Commands whose behaviour has not been built yet answer this text, never a
// made-up success.
#include <string>

#include "../result.hpp"

namespace pm {
inline Failure not_implemented(const std::string& command) { return fail("not implemented: " + command); }
}  // namespace pm
