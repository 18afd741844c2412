/*
 * Builds the theme message for the page and sorts the page's JSON text into requests. Text that
 * does not parse, has no known tag or lacks a string address ends as the default request, Ignore.
 */
#include "handler/page_protocol.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>

namespace pm::previewer {

namespace {

using nlohmann::json;

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// A string member of `message`, or nothing.
const std::string* string_member(const json& message, const char* name) {
  const auto it = message.find(name);
  return it != message.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::string theme_message(bool dark) {
  // The ordered type keeps "type" first; plain json would sort "theme" before it.
  return nlohmann::ordered_json{{"type", kThemeMessageType}, {"theme", dark ? "dark" : "light"}}.dump();
}

PageRequest read_page_message(std::string_view text) {
  // Without exceptions, a parse error gives a discarded value, which is not an object.
  const json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return {};
  const std::string* tag = string_member(message, kMessageTag);
  if (tag == nullptr) return {};
  if (*tag == kOpenInAppTag) return {PageRequest::Kind::OpenFile, {}};
  if (*tag != kOpenExternalTag) return {};
  const std::string* url = string_member(message, kOpenExternalUrl);
  if (url == nullptr) return {};
  const std::string quoted = json(*url).dump();
  // Drops the quotes dump adds. An address a"b becomes a\"b here, differs from the original and is
  // refused.
  std::string sent = quoted.substr(1, quoted.size() - 2);
  const bool escaped = sent != *url;
  const bool web = starts_with_ignoring_case(*url, "http://") || starts_with_ignoring_case(*url, "https://");
  return {escaped || !web ? PageRequest::Kind::RefuseLink : PageRequest::Kind::OpenLink, std::move(sent)};
}

}  // namespace pm::previewer
