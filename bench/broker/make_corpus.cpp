// Writes the benchmark corpus: notes folders of a fixed recipe, from a fixed
// seed, so that a second run writes byte-identical files with the same times.
//
//   make_corpus OUT    ->  OUT/notes-20k, OUT/notes-2k, OUT/single/{doc-200k,doc-2m}.md
//
// Recipe: lognormal note sizes (median ~9 KB, mean ~10 KB, 0.8-60 KB), ~1 %
// ".markdown", folders up to 6 deep with a few empty chains, Zipf-distributed
// English and pseudo-words, 30 % front matter, headings, lists, task lists,
// code fences, quotes, tables, relative and wiki links, 3 % of notes linking
// to one hub note, 3 % of sentences with accented, Greek, Cyrillic or CJK
// words, a rare planted word in ~0.1 % of notes and ~0.2 % Latin-1 notes.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// splitmix64: the same numbers on every platform and library.
struct Rng {
  // The state is one counter that each draw advances, so the sequence of draws is part of the
  // corpus recipe: adding, dropping or moving a single draw changes what is generated after it.
  // Helpers take the generator by reference, because a copy would repeat the same numbers.
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits and scales by 2^-53, so the result lies in [0, 1) and every value fits a
  // double exactly. That makes chance(0) never true and chance(1) always true.
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  // Gives 0 to n - 1; n must not be zero, since it is the divisor.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  bool chance(double p) { return uniform() < p; }
  // Box-Muller: two uniform draws give one standard normal value. The second value the method
  // could yield is not kept, so the counter stays the only state.
  double normal() {
    // uniform() can return 0, whose logarithm is minus infinity; the floor keeps the result
    // finite.
    double u1 = std::max(uniform(), 1e-300), u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
  }
};

const char* kEnglish[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "you", "that", "he", "was", "for", "on", "are", "with", "as",
    "I", "his", "they", "be", "at", "one", "have", "this", "from", "or", "had", "by", "not", "word", "but", "what",
    "some", "we", "can", "out", "other", "were", "all", "there", "when", "up", "use", "your", "how", "said", "an",
    "each", "she", "which", "do", "their", "time", "if", "will", "way", "about", "many", "then", "them", "write",
    "would", "like", "so", "these", "her", "long", "make", "thing", "see", "him", "two", "has", "look", "more", "day",
    "could", "go", "come", "did", "number", "sound", "no", "most", "people", "my", "over", "know", "water", "than",
    "call", "first", "who", "may", "down", "side", "been", "now", "find", "any", "new", "work", "part", "take", "get",
    "place", "made", "live", "where", "after", "back", "little", "only", "round", "man", "year", "came", "show",
    "every", "good", "me", "give", "our", "under", "name", "very", "through", "just", "form", "sentence", "great",
    "think", "say", "help", "low", "line", "differ", "turn", "cause", "much", "mean", "before", "move", "right",
    "boy", "old", "too", "same", "tell", "does", "set", "three", "want", "air", "well", "also", "play", "small",
    "end", "put", "home", "read", "hand", "port", "large", "spell", "add", "even", "land", "here", "must", "big",
    "high", "such", "follow", "act", "why", "ask", "men", "change", "went", "light", "kind", "off", "need", "house",
    "picture", "try", "us", "again", "animal", "point", "mother", "world", "near", "build", "self", "earth",
    "father", "head", "stand", "own", "page", "should", "country", "found", "answer", "school", "grow", "study",
    "still", "learn", "plant", "cover", "food", "sun", "four", "between", "state", "keep", "eye", "never", "last",
    "let", "thought", "city", "tree", "cross", "farm", "hard", "start", "might", "story", "saw", "far", "sea",
    "draw", "left", "late", "run", "while", "press", "close", "night", "real", "life", "few", "north", "open",
    "seem", "together", "next", "white", "children", "begin", "got", "walk", "example", "ease", "paper", "group",
    "always", "music", "those", "both", "mark", "often", "letter", "until", "mile", "river", "car", "feet", "care",
    "second", "book", "carry", "took", "science", "eat", "room", "friend", "began", "idea", "fish", "mountain",
    "stop", "once", "base", "hear", "horse", "cut", "sure", "watch", "color", "face", "wood", "main", "enough",
    "plain", "girl", "usual", "young", "ready", "above", "ever", "red", "list", "though", "feel", "talk", "bird",
    "soon", "body", "dog", "family", "direct", "pose", "leave", "song", "measure", "door", "product", "black",
    "short", "numeral", "class", "wind", "question", "happen", "complete", "ship", "area", "half", "rock", "order",
    "fire", "south", "problem", "piece", "told", "knew", "pass", "since", "top", "whole", "king", "space", "heard",
    "best", "hour", "better", "true", "during", "hundred", "five", "remember", "step", "early", "hold", "west",
    "ground", "interest", "reach", "fast", "verb", "sing", "listen", "six", "table", "travel", "less", "morning"};

const char* kForeign[] = {"café",   "naïve",  "résumé", "über",  "Ångström", "façade", "jalapeño", "crème", "Zürich",
                          "λόγος",  "ΟΔΟΣ",   "θάλασσα", "Σοφία", "ψυχή",     "привет", "Москва",   "книга", "ЗИМА",
                          "дорога", "日本語", "東京",    "中文",  "漢字",     "数据",   "façon",    "señor", "ÉCOLE"};

const char* kLanguages[] = {"js", "python", "cpp", "rust", "bash", "json", "yaml", ""};

// Cannot arise by chance: no joining of the syllables in Writer gives "zz", and no English word in
// the list contains it. It therefore appears only where sentence(true) puts it.
constexpr const char* kPlanted = "zyzzogeton";

// Folders refer to each other by index into Corpus::folders, and a parent's index is lower than
// its children's.
struct Folder {
  int parent;
  int depth;
  std::string rel;  // "" for the root
  // Set for folders that must stay without notes; plan neither files notes in them nor picks them
  // as parents for ordinary folders.
  bool empty_chain = false;
};

struct Note {
  int folder;
  std::string rel;   // root-relative path
  std::string stem;  // file name without extension
};

// Holds the vocabulary in order of frequency and the one generator that a whole corpus draws from.
// Building the vocabulary already uses up draws, so changing the word list or the syllables also
// changes folder names, sizes and texts.
class Writer {
 public:
  Writer(std::uint64_t seed) : rng_{seed} {
    words_.reserve(6400);
    for (const char* w : kEnglish) words_.push_back(w);
    const char* syll[] = {"ka", "lo", "mi", "ren", "sa", "tor", "vi", "qua", "zen", "dra", "pel", "nu",
                          "gor", "bi", "fex", "ul", "tha", "mon", "ce", "rix", "ob", "sul", "wy", "plo"};
    // Seeded with the English words, so that a pseudo-word spelled like one of them is rejected
    // instead of being listed twice.
    std::set<std::string> seen(words_.begin(), words_.end());
    while (words_.size() < 6400) {
      std::string w;
      // Two to four syllables, such as ka + zen + ka + wy. The 24 syllables allow over 300,000
      // combinations, far more than the 6,400 words needed, so retries after duplicates stay few.
      std::size_t n = 2 + rng_.below(3);
      for (std::size_t k = 0; k < n; ++k) w += syll[rng_.below(sizeof syll / sizeof *syll)];
      if (seen.insert(w).second) words_.push_back(w);
    }
    // Zipf weights as running sums: the word at rank r weighs 1 / r^1.07, so the sums begin 1,
    // 1.476. The English words come first and are thus the frequent ones. The sums are not
    // normalised; word() scales its draw by the last one.
    double total = 0;
    for (std::size_t r = 0; r < words_.size(); ++r) {
      total += 1.0 / std::pow(static_cast<double>(r + 1), 1.07);
      cumulative_.push_back(total);
    }
  }

  Rng& rng() { return rng_; }

  const std::string& word() {
    double x = rng_.uniform() * cumulative_.back();
    // Picks the first word whose running sum reaches x: x = 1.2 lies between 1 and 1.476, so it
    // gives index 1, "of". The search needs the sums in ascending order, which positive weights
    // ensure.
    auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), x);
    return words_[std::min<std::size_t>(it - cumulative_.begin(), words_.size() - 1)];
  }
  std::string pseudo_name() {
    // Passes over the 200 most frequent words and draws evenly from the rest, unlike word(), so
    // that names repeat less often.
    std::string w = words_[200 + rng_.below(words_.size() - 200)];
    if (rng_.chance(0.5)) w += "-" + words_[200 + rng_.below(words_.size() - 200)];
    return w;
  }

  std::string sentence(bool planted = false) {
    std::size_t n = 6 + rng_.below(13);
    // n serves as "nowhere", since k stops at n - 1.
    std::size_t foreign_at = rng_.chance(0.03) ? rng_.below(n) : n;
    std::size_t planted_at = planted ? rng_.below(n) : n;
    std::string s;
    for (std::size_t k = 0; k < n; ++k) {
      std::string w = k == foreign_at ? kForeign[rng_.below(sizeof kForeign / sizeof *kForeign)]
                      : k == planted_at ? kPlanted
                                        : word();
      // Done before the style marks are added, as they would otherwise be the first character.
      // Only ASCII letters change: "café" becomes "Café", while a word starting with a multi-byte
      // letter keeps its bytes intact.
      if (k == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
      // One draw decides among the styles, so a word gets at most one: 1 % bold, 1 % code, 0.5 %
      // emphasis.
      double style = rng_.uniform();
      if (style < 0.01) w = "**" + w + "**";
      else if (style < 0.02) w = "`" + w + "`";
      else if (style < 0.025) w = "_" + w + "_";
      if (k) s += ' ';
      s += w;
      if (k + 1 < n && rng_.chance(0.06)) s += ',';
    }
    return s + ".";
  }

 private:
  Rng rng_;
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

// Both paths are relative to the notes root. From folder "a/b" to "a/c/n.md" one part is shared,
// so the result is "../c/n.md"; from the root the target comes back unchanged.
std::string relative_link(const std::string& from_folder, const std::string& to) {
  auto split = [](const std::string& p) {
    std::vector<std::string> v;
    std::size_t i = 0;
    while (i < p.size()) {
      std::size_t j = p.find('/', i);
      if (j == std::string::npos) j = p.size();
      v.push_back(p.substr(i, j - i));
      i = j + 1;
    }
    return v;
  };
  auto a = split(from_folder), b = split(to);
  // The last part of the target is its file name and is never counted as shared, so the link does
  // not come out empty.
  std::size_t common = 0;
  while (common < a.size() && common + 1 < b.size() && a[common] == b[common]) ++common;
  std::string out;
  for (std::size_t k = common; k < a.size(); ++k) out += "../";
  for (std::size_t k = common; k < b.size(); ++k) out += (k > common ? "/" : "") + b[k];
  return out;
}

std::string link_text(const std::string& s) {
  std::string out;
  for (char c : s) out += c == ' ' ? '-' : c;
  return out;
}

struct Corpus {
  std::vector<Folder> folders;
  std::vector<Note> notes;
  int hub = 0;
};

// Decides names and places only and writes nothing, so that note texts can link to notes that come
// later. folder_count includes the root but not the chain folders, which add up to 12. It must be
// at least 4 for the draw of a chain's start, and note_count at least 1 for the draw of the hub.
Corpus plan(Writer& w, std::size_t note_count, std::size_t folder_count) {
  Corpus c;
  c.folders.push_back(Folder{-1, 0, ""});
  // Runs parallel to c.folders: the names taken inside each folder, by subfolders and note stems
  // alike.
  std::vector<std::set<std::string>> names(1);
  auto add_folder = [&](int parent, bool chain) {
    std::string name;
    do name = w.pseudo_name();
    while (!names[parent].insert(name).second);
    const Folder& p = c.folders[parent];
    // The new Folder is complete before push_back can move the array, which leaves p dangling
    // afterwards; do not use p beyond this line.
    c.folders.push_back(Folder{parent, p.depth + 1, p.rel.empty() ? name : p.rel + "/" + name, chain});
    names.emplace_back();
    return static_cast<int>(c.folders.size() - 1);
  };
  while (c.folders.size() < folder_count) {
    // A refused parent is simply drawn again. The root is accepted with chance 0.55^0 = 1, so the
    // loop can always go on, while a folder at depth 2 is accepted about 30 % of the time.
    int parent = static_cast<int>(w.rng().below(c.folders.size()));
    const Folder& p = c.folders[parent];
    // Fewer folders the deeper they lie, as in real notes.
    if (p.depth >= 6 || p.empty_chain || w.rng().uniform() > std::pow(0.55, p.depth)) continue;
    add_folder(parent, false);
  }
  for (int chain = 0; chain < 4; ++chain) {
    int at = static_cast<int>(w.rng().below(c.folders.size() / 4));
    // Starting no deeper than 3 keeps the three added levels within depth 6. An unsuitable start
    // is skipped, not redrawn, so there may be fewer than four chains.
    if (c.folders[at].empty_chain || c.folders[at].depth > 3) continue;
    for (int k = 0; k < 3; ++k) at = add_folder(at, true);
  }
  std::vector<int> usable;
  for (std::size_t i = 0; i < c.folders.size(); ++i)
    if (!c.folders[i].empty_chain) usable.push_back(static_cast<int>(i));
  for (std::size_t i = 0; i < note_count; ++i) {
    int f = usable[w.rng().below(usable.size())];
    std::string stem;
    // The stem is what must be unique, not the file name, so one folder never holds both x.md and
    // x.markdown.
    do stem = w.pseudo_name();
    while (!names[f].insert(stem).second);
    std::string file = stem + (w.rng().chance(0.01) ? ".markdown" : ".md");
    const std::string& base = c.folders[f].rel;
    c.notes.push_back(Note{f, base.empty() ? file : base + "/" + file, stem});
  }
  c.hub = static_cast<int>(w.rng().below(c.notes.size()));
  return c;
}

// target is a floor in bytes, not an exact size: the length is checked between blocks, so the last
// block may run past it.
std::string note_text(Writer& w, const Corpus& c, std::size_t self, std::size_t target, bool planted, bool hub_link) {
  Rng& r = w.rng();
  const std::string& folder = c.folders[c.notes[self].folder].rel;
  std::string t;
  if (r.chance(0.30)) {
    // Months run from 01 to 09 and days from 10 to 19, so the fixed "0" and "1" always give a
    // valid two-digit date.
    t += "---\ntitle: " + w.sentence() + "\ntags: [" + w.word() + ", " + w.word() + "]\ndate: 2024-0" +
         std::to_string(1 + r.below(9)) + "-1" + std::to_string(r.below(10)) + "\n---\n\n";
  }
  t += "# " + w.sentence() + "\n\n";
  // npos stands for "no planting", since no text grows that long; it is set again after planting
  // so that this happens once.
  std::size_t plant_at = planted ? target / 2 : std::string::npos;
  bool hub_done = !hub_link;
  while (t.size() < target) {
    if (t.size() >= plant_at) {
      t += w.sentence(true) + "\n\n";
      plant_at = std::string::npos;
    }
    if (!hub_done && t.size() >= target / 3) {
      const Note& hub = c.notes[c.hub];
      t += "See the [hub note](" + relative_link(folder, hub.rel) + ") and [[" + hub.stem + "]] for more.\n\n";
      hub_done = true;
    }
    // A single draw picks the block, and the limits are cumulative: lists get 0.16 - 0.08 = 8 %,
    // and paragraphs the remaining 64 %. Moving one limit changes the shares on both sides of it.
    double kind = r.uniform();
    if (kind < 0.08) {
      t += std::string(2 + r.below(2), '#') + " " + w.sentence() + "\n\n";
    } else if (kind < 0.16) {
      bool tasks = r.chance(0.3);
      for (std::size_t k = 0, n = 3 + r.below(5); k < n; ++k)
        t += std::string(tasks ? (r.chance(0.5) ? "- [x] " : "- [ ] ") : "- ") + w.sentence() + "\n";
      t += "\n";
    } else if (kind < 0.21) {
      t += "```" + std::string(kLanguages[r.below(sizeof kLanguages / sizeof *kLanguages)]) + "\n";
      for (std::size_t k = 0, n = 3 + r.below(10); k < n; ++k)
        t += "let " + w.word() + " = " + w.word() + "(" + std::to_string(r.below(1000)) + ");\n";
      t += "```\n\n";
    } else if (kind < 0.25) {
      t += "> " + w.sentence() + "\n> " + w.sentence() + "\n\n";
    } else if (kind < 0.28) {
      t += "| " + w.word() + " | " + w.word() + " | " + w.word() + " |\n|---|---|---|\n";
      for (std::size_t k = 0, n = 3 + r.below(6); k < n; ++k)
        t += "| " + w.word() + " | " + std::to_string(r.below(10000)) + " | " + w.word() + " |\n";
      t += "\n";
    } else if (kind < 0.36) {
      // Any planned note can be drawn, including this one or the hub, so some hub links come on
      // top of those asked for by hub_link.
      const Note& other = c.notes[r.below(c.notes.size())];
      if (r.chance(0.5))
        t += w.sentence() + " See [" + link_text(other.stem) + "](" + relative_link(folder, other.rel) + ").\n\n";
      else
        t += w.sentence() + " Also [[" + other.stem + "]].\n\n";
    } else {
      for (std::size_t k = 0, n = 2 + r.below(5); k < n; ++k) t += (k ? " " : "") + w.sentence();
      t += "\n\n";
    }
  }
  return t;
}

void write_file(const fs::path& p, const std::string& text, std::int64_t mtime) {
  // The stream is a temporary, closed at the end of this statement. It has to be closed before the
  // times are set, because a later flush would change them again. The folder must already exist.
  std::ofstream(p, std::ios::binary) << text;
  struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
}

std::size_t note_size(Rng& r) {
  // lognormal: median 9,000 bytes, mean ~10,000 bytes
  double v = std::exp(std::log(9000.0) + 0.459 * r.normal());
  // The limits apply to the target, so a finished note can be somewhat larger than 60,000 bytes.
  return static_cast<std::size_t>(std::clamp(v, 800.0, 60000.0));
}

// Plans everything first, then writes the notes in index order from the same Writer. Returns the
// bytes of note text written.
std::uint64_t write_corpus(const fs::path& out, std::uint64_t seed, std::size_t notes, std::size_t folders) {
  Writer w(seed);
  Corpus c = plan(w, notes, folders);
  // The root comes first with an empty rel, which creates out itself.
  for (const Folder& f : c.folders) fs::create_directories(out / f.rel);
  std::uint64_t bytes = 0;
  const std::int64_t base_time = 1'600'000'000;
  for (std::size_t i = 0; i < c.notes.size(); ++i) {
    Rng& r = w.rng();
    std::size_t target = note_size(r);
    bool planted = r.chance(0.001);
    bool hub_link = static_cast<int>(i) != c.hub && r.chance(0.03);
    bool latin1 = r.chance(0.002);
    std::string text = note_text(w, c, i, target, planted, hub_link);
    // The text is otherwise UTF-8, and these bytes make the file invalid as such. The literals are
    // split because a hex escape takes in all hex digits after it: without the break, the "e"
    // after \xE9 and the "a" after \xE7 would become part of the escape.
    if (latin1) text += "Caf\xE9 cr\xE8me br\xFBl\xE9" "e, na\xEFve fa\xE7" "ade.\n";
    write_file(out / c.notes[i].rel, text, base_time + static_cast<std::int64_t>(r.below(100'000'000)));
    bytes += text.size();
  }
  // Folder times last, deepest first, since writing files changes them.
  for (std::size_t i = c.folders.size(); i-- > 0;) {
    // add_folder appends children after their parents, so counting the index down meets children
    // first.
    struct timespec ts[2] = {{base_time, 0}, {base_time, 0}};
    ::utimensat(AT_FDCWD, (out / c.folders[i].rel).c_str(), ts, 0);
  }
  std::printf("%s: %zu notes, %zu folders, %.1f MB, hub note %s\n", out.c_str(), c.notes.size(), c.folders.size(),
              static_cast<double>(bytes) / 1e6, c.notes[c.hub].rel.c_str());
  // Beside the notes, so that the benchmark knows which note the hub is.
  std::ofstream(out.string() + ".hub") << c.notes[c.hub].rel << "\n";
  return bytes;
}

// The small plan only supplies names to link to; its notes and folders are not created. The folder
// of p must exist.
void write_single(const fs::path& p, std::uint64_t seed, std::size_t size) {
  Writer w(seed);
  Corpus c = plan(w, 50, 5);
  write_file(p, note_text(w, c, 0, size, false, false), 1'600'000'000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus OUT\n");
    return 2;
  }
  const fs::path out = argv[1];
  // Deletes everything already in OUT, including files this program did not make.
  fs::remove_all(out);
  // Each output has its own seed and Writer, so changing the counts of one leaves the others as
  // they were.
  write_corpus(out / "notes-20k", 20260101, 20'000, 3'400);
  write_corpus(out / "notes-2k", 20260102, 2'000, 340);
  fs::create_directories(out / "single");
  write_single(out / "single" / "doc-200k.md", 20260103, 200 * 1024);
  write_single(out / "single" / "doc-2m.md", 20260104, 2 * 1024 * 1024);
  // Comes last, and OUT after its subfolder, because creating entries in a folder updates that
  // folder's time.
  for (const fs::path& p : {out / "single", out}) {
    struct timespec ts[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
  }
  return 0;
}
