// The preview object as a file browser drives it, through the built library
// loaded with dlopen, with the real engine in a real window.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <vector>

#include "../host/temp_folder.hpp"
#include "../previewer/preview_library.hpp"
#include "com/preview_interfaces.hpp"
#include "engine_fixture.hpp"
#include "registration/identifiers.hpp"

namespace pm::previewer {
namespace {

using namespace pm::com;
using pm::testing::evaluate_json;
using pm::testing::find_web_view;
using pm::testing::pump_until;
using pm::testing::PreviewLibrary;
using pm::testing::read_all;
using pm::testing::TempFolder;
using pm::testing::wait_for_json;

// A site that counts the references it is given.
class CountingSite final : public IUnknown {
 public:
  // Hands out itself for IUnknown alone and nulls the out pointer for any other interface. A
  // success adds a reference, which the receiver must give back, or the counts checked below come
  // out one too high.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Only counts and never deletes, because the sites live on the test's stack. The count starts at
  // 1 for the test's own hold, so 2 means that exactly one other reference is out.
  ULONG Release() override { return --refs; }
  std::atomic<ULONG> refs{1};
};

// Gives each test its own handler, state folder and document folder. The handler is a raw pointer
// with one owned reference, and TearDown gives it back while lib, which holds its code, still
// exists; members are destroyed only after TearDown.
class PreviewEngineTest : public ::testing::Test {
 protected:
  // GTK has to be initialised before any widget is made, and once for the whole suite is enough.
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  void SetUp() override {
    ::setenv("XDG_STATE_HOME", (state.path()).c_str(), 1);
    // A fatal failure here ends SetUp with handler still null, which TearDown allows for.
    ASSERT_TRUE(lib.loaded());
    handler = create(lib);
    ASSERT_NE(handler, nullptr);
  }

  // Also runs after a failed SetUp or a test that released the handler itself, so both pointers
  // may be null. The handler goes before the window that its web view sits in, and then the loop
  // is drained, for at most five seconds, so that leftover events do not run into the next test.
  void TearDown() override {
    if (handler) {
      handler->Unload();
      handler->Release();
    }
    if (window) gtk_widget_destroy(window);
    pump_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(5));
  }

  // Goes the COM way: class object, then instance, then the factory is released, since the
  // instance does not depend on it. The caller owns the one reference returned, and gets null if
  // there is no class object.
  static IPreviewHandler* create(PreviewLibrary& from) {
    void* factory = nullptr;
    if (from.get_class_object(CLSID_PreviewHandler, IID_IClassFactory, &factory) != S_OK) return nullptr;
    void* object = nullptr;
    static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, IID_IPreviewHandler, &object);
    static_cast<IClassFactory*>(factory)->Release();
    return static_cast<IPreviewHandler*>(object);
  }

  // Answers a borrowed pointer: the reference from QueryInterface is dropped at once, so callers
  // must not release it and may use it only while the handler lives. It asks whatever handler
  // currently points to, which matters in the test that swaps handlers.
  template <typename I>
  I* as(REFIID iid) {
    void* p = nullptr;
    EXPECT_EQ(handler->QueryInterface(iid, &p), S_OK);
    static_cast<I*>(p)->Release();  // the handler keeps the object alive
    return static_cast<I*>(p);
  }

  // A window of the file browser's; answers the area the preview goes into.
  GtkWidget* open_window() {
    // Replaces the window TearDown would destroy, so a test that opens several must destroy each
    // one before the next call.
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // A GtkLayout places its children at explicit coordinates, which is what placement() reads
    // back as "x" and "y".
    GtkWidget* area = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    gtk_widget_show_all(window);
    return area;
  }

  // Previews `file` in a window of its own and answers the page's web view.
  WebKitWebView* preview(const std::filesystem::path& file, COLORREF background = RGB(255, 255, 255)) {
    // The calls follow the order a preview needs: file, window with rectangle, background, then
    // DoPreview. They are EXPECTs because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(as<IInitializeWithFile>(IID_IInitializeWithFile)->Initialize(file.c_str(), 0), S_OK);
    GtkWidget* area = open_window();
    const RECT rect{0, 0, 640, 480};
    EXPECT_EQ(handler->SetWindow(area, &rect), S_OK);
    // Given before DoPreview so that the page comes up in the matching theme: white starts light,
    // RGB(30, 30, 30) starts dark.
    EXPECT_EQ(as<IPreviewHandlerVisuals>(IID_IPreviewHandlerVisuals)->SetBackgroundColor(background), S_OK);
    EXPECT_EQ(handler->DoPreview(), S_OK);
    return find_web_view(area);
  }

  // Reads the file afresh at each call, so it can be polled while the library is still writing.
  std::string log() { return read_all(state.path() / "parchlet-markdown" / "preview.log"); }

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
  EXPECT_EQ(init->Initialize("", 0), E_INVALIDARG);
  EXPECT_EQ(init->Initialize(nullptr, 0), E_INVALIDARG);
  // Both Initialize calls above were refused, so there is no file to preview, and no window has
  // been given either.
  EXPECT_EQ(handler->DoPreview(), E_FAIL);
  // Starts as a non-null value so that the check proves GetWindow wrote null, rather than left the
  // variable alone.
  HWND hwnd = reinterpret_cast<HWND>(0x1);
  EXPECT_EQ(as<IOleWindow>(IID_IOleWindow)->GetWindow(&hwnd), S_OK);
  EXPECT_EQ(hwnd, nullptr);
  EXPECT_EQ(handler->SetRect(nullptr), S_OK);
  EXPECT_EQ(handler->SetFocus(), S_OK);
  // TearDown calls Unload once more, so this also covers unloading twice with nothing loaded.
  EXPECT_EQ(handler->Unload(), S_OK);
}

TEST_F(PreviewEngineTest, SiteReferencesBalanced) {
  auto* with_site = as<IObjectWithSite>(IID_IObjectWithSite);
  void* got = reinterpret_cast<void*>(0x1);
  // With no site set the call must fail and also clear the out pointer, which is why got starts as
  // a non-null value.
  EXPECT_EQ(with_site->GetSite(IID_IUnknown, &got), E_FAIL);
  EXPECT_EQ(got, nullptr);

  CountingSite first, second;
  EXPECT_EQ(with_site->SetSite(&first), S_OK);
  // One reference is the test's own and one is held by the handler.
  EXPECT_EQ(first.refs, 2u);
  EXPECT_EQ(with_site->GetSite(IID_IUnknown, &got), S_OK);
  EXPECT_EQ(got, &first);
  // GetSite passed on a new reference, making three; without this release the count would be 2,
  // not 1, after the site is replaced.
  static_cast<IUnknown*>(got)->Release();
  EXPECT_EQ(with_site->SetSite(&second), S_OK);
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(second.refs, 2u);
  // The handler has to go inside the test, before the sites leave the stack. Nulling the pointer
  // keeps TearDown from using the released object.
  handler->Release();  // the last reference gives the site back
  handler = nullptr;
  EXPECT_EQ(second.refs, 1u);
  // No object or factory is alive any more, so the library may be unloaded; a reference leaked by
  // create() or as() would show up here.
  EXPECT_EQ(lib.can_unload_now(), S_OK);
}

TEST_F(PreviewEngineTest, TextArrivesInThePageUnchanged) {
  // Gathers what tends to break when text is passed into a script: quotes, backslashes, line ends,
  // markup, a closing script tag, control characters and U+2028 and U+2029, which older JavaScript
  // took as line ends inside a string. The last piece has an explicit length because it begins
  // with a NUL byte.
  const std::string text = std::string("\xEF\xBB\xBF") + "quote \" backslash \\ line\nbreak\r\ttab <b>&amp;</b> " +
                           "\xE2\x80\xA8 sep \x01 control \xE2\x80\xA9 é 😀 </script> '" + std::string("\0end", 4);
  auto file = docs.write("doc.md", text);
  WebKitWebView* view = preview(file);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(wait_for_json(view, "typeof window.__PREVIEW__", "\"object\""));
  const auto source = evaluate_json(view, "window.__PREVIEW__.source");
  ASSERT_TRUE(source.has_value());
  // The answer is JSON text, so it is parsed before comparing. The byte order mark is three bytes
  // long in UTF-8, hence substr(3).
  EXPECT_EQ(nlohmann::json::parse(*source).get<std::string>(), text.substr(3));  // the mark is gone
  EXPECT_EQ(evaluate_json(view, "window.__PREVIEW__.dir"), "\"\"");
  EXPECT_EQ(evaluate_json(view, "window.__PREVIEW__.theme"), "\"light\"");
}

TEST_F(PreviewEngineTest, EmptyFileAndThemeMessages) {
  auto file = docs.write("empty.md", "");
  WebKitWebView* view = preview(file, RGB(30, 30, 30));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(wait_for_json(view, "document.documentElement.dataset.theme", "\"dark\""));
  // Answers are compared as JSON text, so an empty string is two quote characters; a missing value
  // would not match.
  EXPECT_EQ(evaluate_json(view, "window.__PREVIEW__.source"), "\"\"");
  // The page is up: the status line for a document is not shown for an empty one.
  ASSERT_TRUE(wait_for_json(view, "!!document.querySelector('article.pm-doc')", "true"));
  // Checked only after the article exists, since before that the status line would be absent in
  // any case.
  EXPECT_EQ(evaluate_json(view, "!!document.querySelector('.pm-doc__status')"), "false");
  // Changes the background while the page is showing, so the new theme has to reach it without a
  // reload. Mid-grey counts as light, where 30 in each channel counted as dark.
  as<IPreviewHandlerVisuals>(IID_IPreviewHandlerVisuals)->SetBackgroundColor(RGB(128, 128, 128));
  EXPECT_TRUE(wait_for_json(view, "document.documentElement.dataset.theme", "\"light\""));
}

TEST_F(PreviewEngineTest, LinksThatAreNotPlainWebAddressesAreRefused) {
  auto file = docs.write("doc.md", "# Links");
  WebKitWebView* view = preview(file);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(wait_for_json(view, "typeof window.__PREVIEW_BRIDGE__", "\"object\""));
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
    // The comma expression makes each script evaluate to 0, so whatever the call itself returns,
    // such as a promise or undefined, does not have to be turned into JSON.
    evaluate_json(view, std::string("(") + call + ", 0)");
  }
  // Waits for the last of the four refusals to be logged. The log holds addresses in escaped form:
  // the page passes a\b with one backslash, and the log shows two.
  ASSERT_TRUE(pump_until([&] { return log().find("a\\\\b") != std::string::npos; }));
  const std::string text = log();
  EXPECT_NE(text.find("openExternal refused (scheme/escape): javascript:alert(1)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("openExternal refused (scheme/escape): file:///etc/passwd\n"), std::string::npos) << text;
  EXPECT_NE(text.find("openExternal refused (scheme/escape): https://example.com/\\\"x\n"), std::string::npos) << text;
  EXPECT_NE(text.find("openExternal refused (scheme/escape): https://example.com/a\\\\b\n"), std::string::npos) << text;
  // A message cut off in the middle of its string must not be acted on in part, so its address
  // does not even appear as refused.
  EXPECT_EQ(text.find("unterminated"), std::string::npos) << text;
}

// A 2×2 picture.
const std::string kPng("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x0c\x60\xf2\x3f\x00\x1b\xf2\x03\xfd\xf3\xe7\x4b\xb1\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 74);

TEST_F(PreviewEngineTest, PicturesWithAnyNameLoadAndNoneFromAboveTheNotesFolder) {
  struct Row {
    const char* file;     // beside the note
    const char* written;  // as the note names it
  };
  const Row rows[] = {
      {".attachments/dot-folder.png", ".attachments/dot-folder.png"},
      {".hidden.png", ".hidden.png"},
      {"sub/.hidden.png", "./sub/.hidden.png"},
      {"100%.png", "100%25.png"},
      {"50% off.png", "<50% off.png>"},
      {"a#b.png", "a%23b.png"},
      {"what?.png", "what%3F.png"},
      {"space name.png", "space%20name.png"},
      {"café.png", "café.png"},
      {"root-slash.png", "/root-slash.png"},
  };
  // The rows pair a file name with a spelling that Markdown and URLs accept: # and ? would start a
  // fragment or a query, so they are written %23 and %3F, and 100% becomes 100%25. In "50%
  // off.png" the percent sign starts no valid escape and stands for itself. A leading slash means
  // the note's folder, not the root of the file system.
  std::string note = "# Pictures\n\n";
  for (const Row& r : rows) {
    docs.write(std::string("notes/") + r.file, kPng);
    note += std::string("![") + r.file + "](" + r.written + ")\n\n";
  }
  // A real picture, so that it can fail only because of where it lies, not because it is missing
  // or damaged.
  docs.write("outside.png", kPng);
  note += "![above](../outside.png)\n";
  WebKitWebView* view = preview(docs.write("notes/pictures.md", note));
  ASSERT_NE(view, nullptr);
  // Each picture by its alternative text: loaded, broken or still on its way.
  nlohmann::json names = nlohmann::json::array();
  for (const Row& r : rows) names.push_back(r.file);
  names.push_back("above");
  // Looks each picture up by its alternative text. A finished image with no width is broken. Where
  // there is no image element, a .pm-img--broken element containing the name also counts as
  // broken, and anything else is still pending.
  const std::string states =
      "(() => { const s = {}; for (const r of " + names.dump() + ") {"
      " const img = [...document.images].find((i) => i.alt === r);"
      " s[r] = img ? (img.complete && img.naturalWidth > 0 ? 'loaded' : img.complete ? 'broken' : 'pending')"
      " : [...document.querySelectorAll('.pm-img--broken')].some((b) => b.textContent.includes(r)) ? 'broken' : 'pending'; }"
      " return s; })()";
  nlohmann::json settled;
  // Polls until no picture is pending. The latest answer stays in settled, both for the checks
  // below and for the message if time runs out.
  ASSERT_TRUE(pump_until([&] {
    auto json = evaluate_json(view, states);
    if (!json) return false;
    settled = nlohmann::json::parse(*json);
    for (const auto& [name, state] : settled.items()) {
      if (state == "pending") return false;
    }
    return true;
  })) << settled.dump();
  for (const Row& r : rows) EXPECT_EQ(settled[r.file], "loaded") << r.file;
  EXPECT_EQ(settled["above"], "broken") << "a picture above the note's folder stays out of reach";
  // The bridge itself, for what the renderer would not ask.
  ASSERT_TRUE(wait_for_json(view, "typeof window.__PREVIEW_BRIDGE__", "\"object\""));
  // In the page these are ..\x.png, \back.png, ./a/../b.png and a?b#c%d.png. A leading backslash
  // or ./ is dropped, other backslashes and the characters special in URLs are percent-encoded,
  // and an inner .. is passed on as it stands. The addresses are collected as the promises
  // resolve, and the expected list has them in the order of the calls.
  evaluate_json(view, "(window.__pmUrls = [], ['..\\\\x.png', '\\\\back.png', './a/../b.png', 'a?b#c%d.png']"
                     ".forEach((r) => window.__PREVIEW_BRIDGE__.assetUrl(r).then((u) => window.__pmUrls.push(u))), 0)");
  EXPECT_TRUE(wait_for_json(view, "window.__pmUrls",
                          "[\"pm-preview://preview-document/..%5Cx.png\",\"pm-preview://preview-document/back.png\","
                          "\"pm-preview://preview-document/a/../b.png\",\"pm-preview://preview-document/a%3Fb%23c%25d.png\"]"))
      << evaluate_json(view, "window.__pmUrls").value_or("");
}

TEST_F(PreviewEngineTest, OnlyTheReadingAreaScrollsAndLongWordsWrap) {
  // A footnote far down (its hidden label once made the page itself
  // scroll), a long address and a binary file's run of replacement
  // characters, in a narrow pane.
  std::string note = "# Notes\n\nSee the note.[^1]\n\n";
  for (int i = 0; i < 80; ++i) note += "A paragraph of plain text that fills the pane.\n\n";
  // Neither the 200 letters nor the 3000 bytes offer a space to break at. The byte 0xFF is never
  // valid in UTF-8, so the run reaches the page as replacement characters.
  note += "https://example.com/" + std::string(200, 'a') + "\n\n" + std::string(3000, '\xff') + "\n\n";
  note += "[^1]: The footnote.\n";
  WebKitWebView* view = preview(docs.write("long.md", note));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(wait_for_json(view, "!!document.querySelector('#footnotes') && !!document.querySelector('sup a')",
                          "true"));
  // Reports scroll state as an object. The result is compared as text, so the keys must stay in
  // the same order as in the expected strings.
  const char* page =
      "(() => { const r = document.querySelector('.pm-preview__reader');"
      " const bar = document.querySelector('.pm-preview__bar').getBoundingClientRect();"
      " return { page: document.scrollingElement.scrollTop, pageOverflow: document.scrollingElement.scrollHeight > innerHeight,"
      " bar: bar.top, reader: r.scrollTop > 0, wide: r.scrollWidth > r.clientWidth }; })()";
  // Following the footnote link must scroll the reader while the page itself stays at 0 and the
  // bar at the top.
  evaluate_json(view, "(document.querySelector('sup a').click(), 0)");
  EXPECT_TRUE(wait_for_json(view, page, R"({"page":0,"pageOverflow":false,"bar":0,"reader":true,"wide":false})"))
      << evaluate_json(view, page).value_or("");
  // Asks for far more than there is, which the browser clamps to the end. The reader goes to its
  // bottom, and the window must not move at all.
  evaluate_json(view, "(document.querySelector('.pm-preview__reader').scrollTop = 1e9, window.scrollTo(0, 1e9), 0)");
  EXPECT_TRUE(wait_for_json(view, page, R"({"page":0,"pageOverflow":false,"bar":0,"reader":true,"wide":false})"))
      << evaluate_json(view, page).value_or("");
}

// Where the web view sits in its area and how large it is asked to be.
std::string placement(GtkWidget* area, WebKitWebView* view) {
  // -1 is also what GTK reports for a size that was never requested, so a view without a rectangle
  // shows up as "-1x-1".
  int x = -1, y = -1, width = -1, height = -1;
  gtk_container_child_get(GTK_CONTAINER(area), GTK_WIDGET(view), "x", &x, "y", &y, nullptr);
  gtk_widget_get_size_request(GTK_WIDGET(view), &width, &height);
  return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
}

// The file browser gives the rectangle before the web view exists (its
// creation completes later); the view takes it when it comes, and each later
// one at once.
TEST_F(PreviewEngineTest, TheWebViewTakesTheRectangleGivenBeforeItWasThere) {
  auto file = docs.write("doc.md", "# Bounds");
  ASSERT_EQ(as<IInitializeWithFile>(IID_IInitializeWithFile)->Initialize(file.c_str(), 0), S_OK);
  GtkWidget* area = open_window();
  ASSERT_EQ(handler->SetWindow(area, nullptr), S_OK);
  // The rectangle is given by its edges, so the size is 330 - 10 = 320 by 260 - 20 = 240, at
  // 10,20.
  const RECT first{10, 20, 330, 260};
  ASSERT_EQ(handler->SetRect(&first), S_OK);
  ASSERT_EQ(handler->DoPreview(), S_OK);
  WebKitWebView* view = find_web_view(area);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(placement(area, view), "10,20 320x240");
  const RECT later{0, 0, 200, 100};
  ASSERT_EQ(handler->SetRect(&later), S_OK);
  EXPECT_EQ(placement(area, view), "0,0 200x100");
}

// Runs `work` from the main loop, after the completions already posted.
void on_the_loop(std::function<void()> work) {
  // Moved to the heap because the loop runs it after this function has returned; the destroy
  // callback frees it. Whatever the work captures by reference must live until then.
  auto* held = new std::function<void()>(std::move(work));
  // Uses the default priority instead of the lower idle one, so the work takes its turn behind
  // sources of that priority already waiting and is not held back until the loop is otherwise
  // idle.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::vector<WebKitWebView*> web_views_in(GtkWidget* area) {
  std::vector<WebKitWebView*> views;
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* c = children; c; c = c->next) {
    if (WEBKIT_IS_WEB_VIEW(c->data)) views.push_back(WEBKIT_WEB_VIEW(c->data));
  }
  // Frees only the list, which belongs to the caller; the views in it are borrowed from the
  // container.
  g_list_free(children);
  return views;
}

// The web view's start completes in two steps on the main loop (environment,
// then controller). A completion that arrives after Unload, or after a newer
// DoPreview, belongs to no preview any more: an unloaded preview gets no web
// view, and only the newest preview's web view ends up in the area, showing
// the newest file.
TEST_F(PreviewEngineTest, ACompletionForAnOlderStartIsDropped) {
  const auto first = docs.write("first.md", "# First");
  const auto second = docs.write("second.md", "# Second");
  struct Case {
    const char* what;
    bool unload;        // Unload first
    bool newer;         // then preview the second file
    bool at_controller;  // between the environment's completion and the controller's
  };
  for (const Case c : {Case{"Unload before the environment", true, false, false},
                       Case{"Unload before the controller", true, false, true},
                       Case{"Unload and a newer DoPreview before the environment", true, true, false},
                       Case{"Unload and a newer DoPreview before the controller", true, true, true},
                       Case{"a newer DoPreview before the environment", false, true, false},
                       Case{"a newer DoPreview before the controller", false, true, true}}) {
    // Each case gets a handler of its own, so no state carries over from the case before. The
    // fixture's handler takes no part.
    IPreviewHandler* h = create(lib);
    ASSERT_NE(h, nullptr) << c.what;
    void* p = nullptr;
    ASSERT_EQ(h->QueryInterface(IID_IInitializeWithFile, &p), S_OK);
    auto* init = static_cast<IInitializeWithFile*>(p);
    GtkWidget* area = open_window();
    const RECT rect{0, 0, 640, 480};
    ASSERT_EQ(init->Initialize(first.c_str(), 0), S_OK) << c.what;
    ASSERT_EQ(h->SetWindow(area, &rect), S_OK) << c.what;
    ASSERT_EQ(h->DoPreview(), S_OK) << c.what;
    // Captures by reference, so it has to run within this round of the loop. The newer preview
    // gives no window again: the area set before must still be in use, even after Unload.
    auto interrupt = [&] {
      if (c.unload) {
        EXPECT_EQ(h->Unload(), S_OK) << c.what;
      }
      if (!c.newer) return;
      EXPECT_EQ(init->Initialize(second.c_str(), 0), S_OK) << c.what;
      EXPECT_EQ(h->DoPreview(), S_OK) << c.what;
    };
    if (c.at_controller) {
      // DoPreview has already posted the environment's completion, so this runs behind it, while
      // the controller's completion is posted only by the environment's and comes later still.
      on_the_loop(interrupt);
    } else {
      interrupt();
    }
    if (c.newer) {
      const bool shown = pump_until([&] {
        for (WebKitWebView* view : web_views_in(area)) {
          // A view whose page has no heading yet just does not match, and is asked again on the
          // next poll.
          if (evaluate_json(view, "document.querySelector('h1')?.textContent") == "\"Second\"") return true;
        }
        return false;
      });
      EXPECT_TRUE(shown) << c.what;
      // The older start must not have left a second web view beside the one showing the new file.
      EXPECT_EQ(web_views_in(area).size(), 1u) << c.what;
    } else {
      // Two turns of the loop after the interruption: every completion posted
      // before it, and the one each of those posts, has run by then.
      bool turned = false;
      // The outermost step only queues up behind the interruption, which may itself still be
      // waiting on the loop; the two nested ones are the two turns.
      on_the_loop([&] { on_the_loop([&] { on_the_loop([&] { turned = true; }); }); });
      ASSERT_TRUE(pump_until([&] { return turned; })) << c.what;
      EXPECT_EQ(web_views_in(area).size(), 0u) << c.what;
    }
    // Both references, from create() and from QueryInterface, are given back before the window
    // goes. Nulling window keeps TearDown from destroying it a second time.
    h->Unload();
    init->Release();
    h->Release();
    gtk_widget_destroy(window);
    window = nullptr;
  }
}

TEST_F(PreviewEngineTest, PreviewFolderMissingIsLoggedAsExistsZero) {
  // The same library, alone in a folder without its page.
  TempFolder bare;
  // The page is looked for in a "preview" folder beside the library, so a copy on its own has
  // none.
  const auto copy = bare.path() / "parchlet-markdown-preview.so";
  std::filesystem::copy_file(PM_PREVIEW_LIBRARY, copy);
  PreviewLibrary alone(copy.c_str());
  ASSERT_TRUE(alone.loaded());
  IPreviewHandler* other = create(alone);
  ASSERT_NE(other, nullptr);
  // Makes preview() and as() work on the copy's object; other keeps the fixture's handler until it
  // is put back at the end.
  std::swap(handler, other);
  WebKitWebView* view = preview(docs.write("doc.md", "# x"));
  ASSERT_NE(view, nullptr);
  int finished = 0;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
                   }),
                   &finished);
  const std::string want = "OnWebViewReady: mapping " + (bare.path() / "preview").string() +
                           " -> pm-preview://preview-page/preview.html (preview.html exists=0)";
  EXPECT_TRUE(pump_until([&] { return log().find(want) != std::string::npos; })) << log();
  // The failed load shows nothing: no error text of the engine's.
  ASSERT_TRUE(pump_until([&] { return finished > 0 && !webkit_web_view_is_loading(view); }));
  pump_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(5));
  EXPECT_EQ(evaluate_json(view, "document.body ? document.body.innerText : ''"), "\"\"");
  // The handler points at a local variable, while the view may outlive this function, so it must
  // be disconnected first.
  g_signal_handlers_disconnect_by_data(view, &finished);
  // The copy's object must be gone before the copy itself leaves scope, and TearDown needs the
  // fixture's own handler back.
  handler->Unload();
  handler->Release();
  handler = other;
  EXPECT_EQ(alone.can_unload_now(), S_OK);
}

}  // namespace
}  // namespace pm::previewer
