#include "search_options.hpp"

#include <re2/re2.h>
#include <unicode/uchar.h>

#include "base/text.hpp"
#include "broker_error.hpp"

namespace pm {

namespace {

// The scalar value ending just before byte `at` of valid UTF-8.
char32_t decode_before(std::string_view s, std::size_t at) {
  std::size_t i = at - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return text::decode(s, i);
}

std::unique_ptr<re2::RE2> compile(const std::string& pattern, bool match_case) {
  re2::RE2::Options o;
  o.set_case_sensitive(match_case);
  o.set_log_errors(false);
  return std::make_unique<re2::RE2>(pattern, o);
}

// The longest run of plain characters that stands outside any group and
// class: every match holds it. None when the pattern has an alternative
// anywhere (a match might do without it); an operator after a run makes its
// last character optional or repeated and takes it off. Where flags may
// change inside the pattern ("(?") or a quoted piece begins ("\\Q"), only
// the run it starts with counts.
std::string required_literal(const std::string& pattern) {
  if (pattern.find('|') != std::string::npos) return {};
  const bool leading_only = pattern.find("(?") != std::string::npos || pattern.find("\\Q") != std::string::npos;
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == '-';
  };
  const std::size_t n = pattern.size();
  std::string best, run;
  int depth = 0;
  std::size_t i = pattern.starts_with('^') ? 1 : 0;
  while (i < n) {
    const char c = pattern[i];
    if (depth == 0 && plain(c)) {
      run += c;
      ++i;
      continue;
    }
    if (!run.empty() && std::string_view("?*+{").find(c) != std::string_view::npos) run.pop_back();
    if (run.size() > best.size()) best = run;
    run.clear();
    if (leading_only) return best.size() >= 2 ? best : std::string();
    if (c == '\\') {
      // \p{...} and \x{...} end at their brace; other escapes are two characters.
      if (i + 2 < n && std::string_view("pPx").find(pattern[i + 1]) != std::string_view::npos && pattern[i + 2] == '{') {
        i = pattern.find('}', i);
        if (i == std::string::npos) return {};
      } else {
        ++i;
      }
      ++i;
    } else if (c == '[') {
      // A class ends at the first "]" that is not its first member, an
      // escaped one, or the end of a named class ("[:alpha:]").
      std::size_t j = i + 1;
      if (j < n && pattern[j] == '^') ++j;
      if (j < n && pattern[j] == ']') ++j;
      while (j < n && pattern[j] != ']') {
        if (pattern[j] == '\\') {
          j += 2;
        } else if (pattern[j] == '[' && j + 1 < n && pattern[j + 1] == ':') {
          const std::size_t close = pattern.find(":]", j + 2);
          if (close == std::string::npos) return {};
          j = close + 2;
        } else {
          ++j;
        }
      }
      i = j + 1;
    } else {
      if (c == '(') ++depth;
      if (c == ')') --depth;
      ++i;
    }
  }
  if (run.size() > best.size()) best = run;
  return best.size() >= 2 ? best : std::string();
}

}  // namespace

bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  const auto u = static_cast<UChar32>(c);
  return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(u) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK));
}

bool word_bounded(std::string_view s, std::size_t at, std::size_t end) {
  if (at > 0 && is_word_char(decode_before(s, at))) return false;
  std::size_t i = end;
  return end >= s.size() || !is_word_char(text::decode(s, i));
}

std::size_t utf8_step(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
  return j - i;
}

Result<std::shared_ptr<const Pattern>> Pattern::make(std::string_view query, const SearchOptions& options) {
  std::shared_ptr<Pattern> p(new Pattern());
  if (!options.regex) {
    if (options.match_case) {
      p->literal_ = std::string(query);
      return std::shared_ptr<const Pattern>(p);
    }
    // Whole word alone keeps the plain search's case folding; it needs no
    // pattern. Here only when the caller asked for one anyway.
    p->line_ = compile(re2::RE2::QuoteMeta(re2::StringPiece(query.data(), query.size())), false);
  } else {
    p->line_ = compile(std::string(query), options.match_case);
  }
  if (!p->line_->ok()) return fail(broker_error::kInvalidPattern + p->line_->error());
  // In multi-line mode "^" and "$" hold at every line break, so one pass
  // over the whole text finds the lines worth a look.
  p->text_ = compile("(?m)" + p->line_->pattern(), options.match_case);
  if (!p->text_->ok()) return fail(broker_error::kInvalidPattern + p->text_->error());
  const std::string& pat = p->line_->pattern();
  p->anchors_ = pat.find("\\A") != std::string::npos || pat.find("\\z") != std::string::npos;
  p->ends_ = pat.find('$') != std::string::npos;
  if (options.regex) {
    p->required_ = required_literal(pat);
    if (!options.match_case) {
      p->folded_ = true;
      for (char& c : p->required_) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      p->fold_ks_ = p->required_.find_first_of("ks") != std::string::npos;
    }
  }
  return std::shared_ptr<const Pattern>(p);
}

Pattern::~Pattern() = default;

std::optional<Found> Pattern::find_in_line(std::string_view line, std::size_t from) const {
  if (!line_) {
    const std::size_t at = line.find(literal_, from);
    if (at == std::string_view::npos) return std::nullopt;
    return Found{at, literal_.size()};
  }
  if (from > line.size()) return std::nullopt;
  re2::StringPiece whole(line.data(), line.size()), m;
  if (!line_->Match(whole, from, whole.size(), re2::RE2::UNANCHORED, &m, 1)) return std::nullopt;
  return Found{static_cast<std::size_t>(m.data() - line.data()), m.size()};
}

std::size_t Pattern::candidate(std::string_view text, std::size_t from) const {
  if (!text_) return text.find(literal_, from);
  if (from > text.size()) return std::string_view::npos;
  re2::StringPiece whole(text.data(), text.size()), m;
  if (!text_->Match(whole, from, whole.size(), re2::RE2::UNANCHORED, &m, 1)) return std::string_view::npos;
  return static_cast<std::size_t>(m.data() - text.data());
}

bool Pattern::literal_trusted(std::string_view text) const {
  return !fold_ks_ || (text.find("\u212A") == std::string_view::npos && text.find("\u017F") == std::string_view::npos);
}

bool Pattern::per_line(std::string_view text) const {
  return anchors_ || (ends_ && text.find('\r') != std::string_view::npos);
}

Result<std::vector<Spans>> find_in_texts(std::string_view pattern, const SearchOptions& options,
                                         const std::vector<std::string>& texts) {
  SearchOptions as_pattern = options;
  as_pattern.regex = true;
  const std::shared_ptr<const Pattern> made = TRY(Pattern::make(pattern, as_pattern));
  const Pattern& p = *made;
  std::vector<Spans> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) {
    Spans spans;
    std::string_view all(t);
    // UTF-16 units before byte `counted`, walked forward only.
    std::size_t counted = 0, units = 0;
    auto units_at = [&](std::size_t byte) {
      for (std::size_t i = counted; i < byte;) {
        const char32_t c = text::decode(all, i);
        units += c >= 0x10000 ? 2 : 1;
      }
      counted = byte;
      return static_cast<std::uint32_t>(units);
    };
    if (text::valid_utf8(all)) {
      for (std::size_t begin = 0; begin <= all.size();) {
        std::size_t nl = all.find('\n', begin);
        const std::size_t end = nl == std::string_view::npos ? all.size() : nl;
        const std::string_view line = all.substr(begin, end - begin);
        for (std::size_t pos = 0; pos <= line.size();) {
          const std::optional<Found> f = p.find_in_line(line, pos);
          if (!f) break;
          if (f->len == 0 || (options.whole_word && !word_bounded(line, f->at, f->at + f->len))) {
            if (f->at >= line.size()) break;
            pos = f->at + utf8_step(line, f->at);
            continue;
          }
          spans.push_back(units_at(begin + f->at));
          spans.push_back(units_at(begin + f->at + f->len));
          pos = f->at + f->len;
        }
        if (nl == std::string_view::npos) break;
        begin = nl + 1;
      }
    }
    out.push_back(std::move(spans));
  }
  return out;
}

}  // namespace pm
