#pragma once
// The class served by the local-server test program.

#include "platform/com/guid.h"

namespace pgh::testing {

inline constexpr CLSID CLSID_TestServer = MakeGuid("{7C2E3D4F-5A6B-4C7D-8E9F-0A1B2C3D4E5F}");
inline constexpr const char* kTestServerProgId = "PghComTest.TestServer";

}  // namespace pgh::testing
