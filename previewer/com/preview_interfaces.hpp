#pragma once
// The five interfaces a file-manager preview object implements, and the
// window, rectangle, colour and key-message values they pass. A window
// handle is a GTK container widget; it is only declared here, so that this
// layer builds without GTK.
#include <cstdint>

#include "com/unknown.hpp"

typedef struct _GtkWidget GtkWidget;

namespace pm::com {

using HWND = GtkWidget*;

// In the parent window's client coordinates, logical pixels.
struct RECT {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  friend constexpr bool operator==(const RECT&, const RECT&) = default;
};

// 0x00BBGGRR: red in the lowest byte.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return COLORREF{r} | (COLORREF{g} << 8) | (COLORREF{b} << 16);
}
constexpr std::uint8_t GetRValue(COLORREF c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GetGValue(COLORREF c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(COLORREF c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

// A key press offered to the preview before the file manager handles it:
// the GDK key value and modifier state.
struct MSG {
  std::uint32_t keyval = 0;
  std::uint32_t state = 0;
};

// The file manager's font; previews ignore it, so it stays opaque.
struct LOGFONTW;

inline constexpr IID IID_IPreviewHandler = guid("{8895B1C6-B41F-4C1C-A562-0D564250836F}");
inline constexpr IID IID_IPreviewHandlerVisuals = guid("{196BF9A5-B346-4EF0-AA1E-5DCDB76768B1}");
inline constexpr IID IID_IInitializeWithFile = guid("{B7D14566-0509-4CCE-A71F-0A554233BD9B}");
inline constexpr IID IID_IObjectWithSite = guid("{FC4801A3-2BA9-11CF-A229-00AA003D7352}");
inline constexpr IID IID_IOleWindow = guid("{00000114-0000-0000-C000-000000000046}");

class IPreviewHandler : public IUnknown {
 public:
  virtual HRESULT SetWindow(HWND hwnd, const RECT* rect) = 0;
  virtual HRESULT SetRect(const RECT* rect) = 0;
  virtual HRESULT DoPreview() = 0;
  virtual HRESULT Unload() = 0;
  virtual HRESULT SetFocus() = 0;
  virtual HRESULT QueryFocus(HWND* hwnd) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;

 protected:
  ~IPreviewHandler() = default;
};

class IPreviewHandlerVisuals : public IUnknown {
 public:
  virtual HRESULT SetBackgroundColor(COLORREF color) = 0;
  virtual HRESULT SetFont(const LOGFONTW* font) = 0;
  virtual HRESULT SetTextColor(COLORREF color) = 0;

 protected:
  ~IPreviewHandlerVisuals() = default;
};

// The file's path is a native path in the file system's encoding (UTF-8 on
// the desktops this runs on).
class IInitializeWithFile : public IUnknown {
 public:
  virtual HRESULT Initialize(const char* file_path, DWORD mode) = 0;

 protected:
  ~IInitializeWithFile() = default;
};

class IObjectWithSite : public IUnknown {
 public:
  virtual HRESULT SetSite(IUnknown* site) = 0;
  virtual HRESULT GetSite(REFIID riid, void** site) = 0;

 protected:
  ~IObjectWithSite() = default;
};

class IOleWindow : public IUnknown {
 public:
  virtual HRESULT GetWindow(HWND* hwnd) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enter_mode) = 0;

 protected:
  ~IOleWindow() = default;
};

}  // namespace pm::com
