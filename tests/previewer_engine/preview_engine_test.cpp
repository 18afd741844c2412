// The preview object as a file browser drives it, through the built library
// loaded with dlopen, with the real engine in a real window.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>

#include "../host/temp_folder.hpp"
#include "../previewer/preview_library.hpp"
#include "com/preview_interfaces.hpp"
#include "engine_fixture.hpp"
#include "identifiers.hpp"

namespace pm::previewer {
namespace {

using namespace pm::com;
using pm::testing::evaluateJson;
using pm::testing::findWebView;
using pm::testing::pumpUntil;
using pm::testing::PreviewLibrary;
using pm::testing::readAll;
using pm::testing::TempFolder;
using pm::testing::waitForJson;

// A site that counts the references it is given.
class CountingSite final : public IUnknown {
 public:
  // Answers just for IID_IUnknown and clears the out pointer on a refusal, as COM asks. A
  // successful answer carries a reference the caller must release.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    AddRef();
    return S_OK;
  }
  // The sites live on the test's stack, so Release never deletes. The count starts at 1 for the
  // test's own hold, and anything above that is held by someone else.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  std::atomic<ULONG> refs{1};
};

// Gives a test its own state folder, documents folder, loaded library and handler. A test may
// replace or release the handler, as long as the member ends up null or holding one reference for
// TearDown to give back.
class PreviewEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  void SetUp() override {
    ::setenv("XDG_STATE_HOME", (state.path()).c_str(), 1);
    ASSERT_TRUE(lib.loaded());
    // Created after XDG_STATE_HOME points into the temporary folder, so that what the handler logs
    // can be read back through log().
    handler = create(lib);
    ASSERT_NE(handler, nullptr);
  }

  // Runs even when an assertion in SetUp failed, hence the null checks. The handler is unloaded
  // and released before the window that contains its view is destroyed.
  void TearDown() override {
    if (handler) {
      handler->Unload();
      handler->Release();
    }
    if (window) gtk_widget_destroy(window);
    // Lets leftover main loop work run out before the next test. Five seconds is the limit, and
    // reaching it does not fail the test.
    pumpUntil([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(5));
  }

  // Takes the library as a parameter so that a test can also create a handler from a second copy.
  // The caller owns the one reference in the result; null means that no object was made.
  static IPreviewHandler* create(PreviewLibrary& from) {
    void* factory = nullptr;
    if (from.get_class_object(CLSID_PreviewHandler, IID_IClassFactory, &factory) != S_OK) return nullptr;
    void* object = nullptr;
    static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, IID_IPreviewHandler, &object);
    static_cast<IClassFactory*>(factory)->Release();
    return static_cast<IPreviewHandler*>(object);
  }

  // Answers a borrowed pointer: the reference from QueryInterface is dropped at once, so callers
  // must not release it or use it after the handler is gone. It asks whatever `handler` holds at
  // the time.
  template <typename I>
  I* as(REFIID iid) {
    void* p = nullptr;
    EXPECT_EQ(handler->QueryInterface(iid, &p), S_OK);
    static_cast<I*>(p)->Release();  // the handler keeps the object alive
    return static_cast<I*>(p);
  }

  // Previews `file` in a window of its own and answers the page's web view.
  WebKitWebView* preview(const std::filesystem::path& file, COLORREF background = RGB(255, 255, 255)) {
    // The order is file, parent window, background, then DoPreview, so the first page already has
    // its theme to start from. The final search runs the main loop and gives null when no view
    // appears in time, which is why tests check the result.
    EXPECT_EQ(as<IInitializeWithFile>(IID_IInitializeWithFile)->Initialize(file.c_str(), 0), S_OK);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* area = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    gtk_widget_show_all(window);
    const RECT rect{0, 0, 640, 480};
    EXPECT_EQ(handler->SetWindow(area, &rect), S_OK);
    EXPECT_EQ(as<IPreviewHandlerVisuals>(IID_IPreviewHandlerVisuals)->SetBackgroundColor(background), S_OK);
    EXPECT_EQ(handler->DoPreview(), S_OK);
    return findWebView(area);
  }

  // A log that does not exist yet reads as empty text, so tests can poll this until the wanted
  // line turns up.
  std::string log() { return readAll(state.path() / "parchlet-markdown" / "preview.log"); }

  TempFolder state;
  TempFolder docs;
  PreviewLibrary lib;
  IPreviewHandler* handler = nullptr;
  GtkWidget* window = nullptr;
};

TEST_F(PreviewEngineTest, MethodResultsWithoutAPreview) {
  EXPECT_EQ(handler->TranslateAccelerator(nullptr), S_FALSE);
  MSG key{GDK_KEY_F5, 0};
  EXPECT_EQ(handler->TranslateAccelerator(&key), S_FALSE);
  EXPECT_EQ(as<IOleWindow>(IID_IOleWindow)->ContextSensitiveHelp(1), E_NOTIMPL);
  auto* init = as<IInitializeWithFile>(IID_IInitializeWithFile);
  // Both refused paths leave the handler without a file, which is why DoPreview fails just below.
  EXPECT_EQ(init->Initialize("", 0), E_INVALIDARG);
  EXPECT_EQ(init->Initialize(nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(handler->DoPreview(), E_FAIL);
  // Starts from a non-null value, so the check proves that GetWindow wrote null and did not merely
  // leave the variable alone.
  HWND hwnd = reinterpret_cast<HWND>(0x1);
  EXPECT_EQ(as<IOleWindow>(IID_IOleWindow)->GetWindow(&hwnd), S_OK);
  EXPECT_EQ(hwnd, nullptr);
  EXPECT_EQ(handler->SetRect(nullptr), S_OK);
  EXPECT_EQ(handler->SetFocus(), S_OK);
  // TearDown calls Unload once more, so this also covers unloading twice.
  EXPECT_EQ(handler->Unload(), S_OK);
}

TEST_F(PreviewEngineTest, SiteReferencesBalanced) {
  auto* withSite = as<IObjectWithSite>(IID_IObjectWithSite);
  void* got = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(withSite->GetSite(IID_IUnknown, &got), E_FAIL);
  EXPECT_EQ(got, nullptr);

  CountingSite first, second;
  EXPECT_EQ(withSite->SetSite(&first), S_OK);
  // One reference is the test's own and one is the handler's.
  EXPECT_EQ(first.refs, 2u);
  EXPECT_EQ(withSite->GetSite(IID_IUnknown, &got), S_OK);
  EXPECT_EQ(got, &first);
  // GetSite hands out its own reference. The count of `first` goes 2, 3, back to 2 here, and then
  // to 1 once the second site replaces it.
  static_cast<IUnknown*>(got)->Release();
  EXPECT_EQ(withSite->SetSite(&second), S_OK);
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(second.refs, 2u);
  // Released inside the test because the sites are locals that end before TearDown runs. The null
  // assignment keeps TearDown from releasing again.
  handler->Release();  // the last reference gives the site back
  handler = nullptr;
  EXPECT_EQ(second.refs, 1u);
  EXPECT_EQ(lib.can_unload_now(), S_OK);
}

TEST_F(PreviewEngineTest, TextArrivesInThePageUnchanged) {
  // Mixes what could break on the way into a script: quotes, backslashes, line ends, U+2028 and
  // U+2029, a control character, a closing script tag and a NUL. The explicit length 4 keeps the
  // NUL and the "end" after it, where a plain literal would stop at once.
  const std::string text = std::string("\xEF\xBB\xBF") + "quote \" backslash \\ line\nbreak\r\ttab <b>&amp;</b> " +
                           "\xE2\x80\xA8 sep \x01 control \xE2\x80\xA9 é 😀 </script> '" + std::string("\0end", 4);
  auto file = docs.write("doc.md", text);
  WebKitWebView* view = preview(file);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return evaluateJson(view, "typeof window.__PREVIEW__").value_or("") == "\"object\""; }));
  const auto source = evaluateJson(view, "window.__PREVIEW__.source");
  ASSERT_TRUE(source.has_value());
  // Parsing undoes the JSON escapes, so the comparison is on the real bytes. The byte order mark
  // is three bytes long, hence substr(3).
  EXPECT_EQ(nlohmann::json::parse(*source).get<std::string>(), text.substr(3));  // the mark is gone
  EXPECT_EQ(evaluateJson(view, "window.__PREVIEW__.dir"), "\"\"");
  EXPECT_EQ(evaluateJson(view, "window.__PREVIEW__.theme"), "\"light\"");
}

TEST_F(PreviewEngineTest, EmptyFileAndThemeMessages) {
  auto file = docs.write("empty.md", "");
  WebKitWebView* view = preview(file, RGB(30, 30, 30));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(waitForJson(view, "document.documentElement.dataset.theme", "\"dark\""));
  EXPECT_EQ(evaluateJson(view, "window.__PREVIEW__.source"), "\"\"");
  // The page is up: the status line for a document is not shown for an empty one.
  ASSERT_TRUE(waitForJson(view, "!!document.querySelector('article.pm-doc')", "true"));
  EXPECT_EQ(evaluateJson(view, "!!document.querySelector('.pm-doc__status')"), "false");
  // Changes the colour while the page is up, without another DoPreview. Grey 30 gave dark and grey
  // 128 gives light, so the switch lies between them.
  as<IPreviewHandlerVisuals>(IID_IPreviewHandlerVisuals)->SetBackgroundColor(RGB(128, 128, 128));
  EXPECT_TRUE(waitForJson(view, "document.documentElement.dataset.theme", "\"light\""));
}

TEST_F(PreviewEngineTest, LinksThatAreNotPlainWebAddressesAreRefused) {
  auto file = docs.write("doc.md", "# Links");
  WebKitWebView* view = preview(file);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(waitForJson(view, "typeof window.__PREVIEW_BRIDGE__", "\"object\""));
  for (const char* call : {
           "window.__PREVIEW_BRIDGE__.openExternal('javascript:alert(1)')",
           "window.__PREVIEW_BRIDGE__.openExternal('file:///etc/passwd')",
           "window.__PREVIEW_BRIDGE__.openExternal('https://example.com/\"x')",
           "window.__PREVIEW_BRIDGE__.openExternal('https://example.com/a\\\\b')",
           // Malformed messages are ignored without a crash.
           "window.chrome.webview.postMessage('')",
           "window.chrome.webview.postMessage({t:'ext'})",
           "window.chrome.webview.postMessage('{\"t\":\"ext\",\"u\":\"https://unterminated')",
           "window.chrome.webview.postMessage(undefined)",
           "window.chrome.webview.postMessage(12)",
       }) {
    // The comma makes the expression's value 0 whatever the call returns. A call that throws just
    // gives no value, which is ignored here.
    evaluateJson(view, std::string("(") + call + ", 0)");
  }
  ASSERT_TRUE(pumpUntil([&] { return log().find("a\\\\b") != std::string::npos; }));
  const std::string text = log();
  EXPECT_NE(text.find("openExternal refused (scheme/escape): javascript:alert(1)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("openExternal refused (scheme/escape): file:///etc/passwd\n"), std::string::npos) << text;
  // The address is logged as it stands in the JSON message, up to the first quote. The quote in
  // the link is sent as \", so the text ends at the backslash and the x is lost; likewise a\b
  // shows up with two backslashes.
  EXPECT_NE(text.find("openExternal refused (scheme/escape): https://example.com/\\\n"), std::string::npos) << text;
  EXPECT_NE(text.find("openExternal refused (scheme/escape): https://example.com/a\\\\b\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("unterminated"), std::string::npos) << text;
}

TEST_F(PreviewEngineTest, PreviewFolderMissingIsLoggedAsExistsZero) {
  // The same library, alone in a folder without its page.
  TempFolder bare;
  const auto copy = bare.path() / "parchlet-markdown-preview.so";
  // The expected log line names a "preview" folder beside this copy, so the library has to look
  // next to its own file and not next to the built one.
  std::filesystem::copy_file(PM_PREVIEW_LIBRARY, copy);
  PreviewLibrary alone(copy.c_str());
  ASSERT_TRUE(alone.loaded());
  IPreviewHandler* other = create(alone);
  ASSERT_NE(other, nullptr);
  // The helpers work on the member, so the copy's handler takes its place and `other` keeps the
  // fixture's own until the end.
  std::swap(handler, other);
  preview(docs.write("doc.md", "# x"));
  const std::string want = "OnWebViewReady: mapping " + (bare.path() / "preview").string() +
                           " -> pm-preview://preview-page/preview.html (preview.html exists=0)";
  EXPECT_TRUE(pumpUntil([&] { return log().find(want) != std::string::npos; })) << log();
  handler->Unload();
  handler->Release();
  handler = other;
  // The fixture's handler is still alive here, so this also shows that the two loaded libraries
  // count their objects separately.
  EXPECT_EQ(alone.can_unload_now(), S_OK);
}

}  // namespace
}  // namespace pm::previewer
