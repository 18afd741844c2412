#pragma once
// The identifiers and names this library registers. The class identifier is
// written into registry keys in exactly this letter case.
#include "com/guid.hpp"

namespace pm::previewer {

inline constexpr char kClsidText[] = "{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}";
inline constexpr com::CLSID CLSID_PreviewHandler = com::guid(kClsidText);

// The system's preview handler surrogate host, written as the class's AppID.
inline constexpr char kAppIdText[] = "{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}";
// The key name under which file types name their preview handler.
inline constexpr char kPreviewHandlerKeyText[] = "{8895b1c6-b41f-4c1c-a562-0d564250836f}";

inline constexpr char kDisplayName[] = "parchlet-markdown Preview Handler";
inline constexpr const char* kExtensions[] = {".md", ".markdown"};

}  // namespace pm::previewer
