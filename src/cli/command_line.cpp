// What the start-up on Windows does in place of a shell, kept free of the
// Windows API so that it is tested on every system: splitting the command
// line with its quotes known, and matching names against wildcards.
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "cli/arguments.h"

namespace prgpack::cli {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The code points of UTF-8 text, each with the flag of its first byte. A
// byte that does not begin a valid sequence stands for itself, as a value
// no valid code point takes.
struct Character {
  char32_t value;
  bool unquoted;
};

constexpr char32_t INVALID_BYTE = 0x110000;

std::vector<Character> decode(std::string_view text, const std::vector<bool>* unquoted) {
  std::vector<Character> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = text.substr(i);
    const std::size_t length = utf8_sequence_length(rest);
    const char32_t value =
        length == 0 ? INVALID_BYTE + static_cast<unsigned char>(text[i]) : utf8_code_point(rest, length);
    out.push_back({value, unquoted == nullptr || (*unquoted)[i]});
    i += length == 0 ? 1 : length;
  }
  return out;
}

// One element of a pattern.
struct Element {
  enum Kind { literal, any_run, any_one, one_of } kind = literal;
  char32_t value = 0;                                // literal
  bool negated = false;                              // one_of
  std::vector<std::pair<char32_t, char32_t>> ranges;  // one_of, bounds included
};

char32_t folded(char32_t c, CaseFold fold) { return fold != nullptr && c < INVALID_BYTE ? fold(c) : c; }

std::vector<Element> parse_pattern(const std::vector<Character>& p, CaseFold fold) {
  std::vector<Element> elements;
  for (std::size_t i = 0; i < p.size(); ++i) {
    Element e;
    if (p[i].unquoted && p[i].value == '*') {
      e.kind = Element::any_run;
    } else if (p[i].unquoted && p[i].value == '?') {
      e.kind = Element::any_one;
    } else if (p[i].unquoted && p[i].value == '[') {
      std::size_t j = i + 1;
      Element cls;
      cls.kind = Element::one_of;
      if (j < p.size() && p[j].unquoted && (p[j].value == '!' || p[j].value == '^')) {
        cls.negated = true;
        ++j;
      }
      bool closed = false;
      for (bool first = true; j < p.size(); first = false) {
        if (!first && p[j].unquoted && p[j].value == ']') {
          closed = true;
          break;
        }
        const char32_t low = folded(p[j].value, fold);
        if (j + 2 < p.size() && p[j + 1].unquoted && p[j + 1].value == '-' &&
            !(p[j + 2].unquoted && p[j + 2].value == ']')) {
          cls.ranges.emplace_back(low, folded(p[j + 2].value, fold));
          j += 3;
        } else {
          cls.ranges.emplace_back(low, low);
          ++j;
        }
      }
      if (closed) {
        elements.push_back(std::move(cls));
        i = j;
        continue;
      }
      e.value = '[';  // no closing bracket: an ordinary character
    } else {
      e.value = folded(p[i].value, fold);
    }
    elements.push_back(std::move(e));
  }
  return elements;
}

bool matches_one(const Element& e, char32_t c) {
  switch (e.kind) {
    case Element::literal:
      return e.value == c;
    case Element::any_one:
      return true;
    case Element::one_of: {
      bool in = false;
      for (const auto& [low, high] : e.ranges) in = in || (c >= low && c <= high);
      return in != e.negated;
    }
    case Element::any_run:
      break;
  }
  return false;
}

}  // namespace

bool Word::has_wildcard() const {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (unquoted[i] && (text[i] == '*' || text[i] == '?' || text[i] == '[')) return true;
  }
  return false;
}

std::vector<Word> split_command_line(std::string_view line) {
  std::size_t i = 0;
  if (i < line.size() && line[i] == '"') {
    i = line.find('"', 1);
    i = i == std::string_view::npos ? line.size() : i + 1;
  } else {
    while (i < line.size() && !is_blank(line[i])) ++i;
  }

  std::vector<Word> words;
  while (true) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    Word word;
    int quotes = 0;  // 1 inside quotes; 2 and 3 only while a run of quotes is read
    while (i < line.size() && !(quotes == 0 && is_blank(line[i]))) {
      if (line[i] == '\\') {
        std::size_t count = 0;
        while (i < line.size() && line[i] == '\\') {
          ++count;
          ++i;
        }
        const bool before_quote = i < line.size() && line[i] == '"';
        for (std::size_t k = 0; k < (before_quote ? count / 2 : count); ++k) word.add('\\', quotes == 0);
        if (before_quote && count % 2 == 1) {
          word.add('"', false);
          ++i;
        }
        continue;
      }
      if (line[i] == '"') {
        ++quotes;
        ++i;
        while (i < line.size() && line[i] == '"') {
          if (++quotes == 3) {
            word.add('"', false);
            quotes = 0;
          }
          ++i;
        }
        if (quotes == 2) quotes = 0;
        continue;
      }
      word.add(line[i], quotes == 0);
      ++i;
    }
    words.push_back(std::move(word));
  }
  return words;
}

bool wildcard_match(const Word& pattern, std::string_view name, CaseFold fold) {
  const std::vector<Element> p = parse_pattern(decode(pattern.text, &pattern.unquoted), fold);
  std::vector<char32_t> n;
  for (const Character& c : decode(name, nullptr)) n.push_back(folded(c.value, fold));

  // The classic walk: on a mismatch, let the last '*' take one more
  // character and go on from there.
  std::size_t pi = 0;
  std::size_t ni = 0;
  std::size_t star = std::string::npos;
  std::size_t star_n = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi].kind == Element::any_run) {
      star = pi++;
      star_n = ni;
    } else if (pi < p.size() && matches_one(p[pi], n[ni])) {
      ++pi;
      ++ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++star_n;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi].kind == Element::any_run) ++pi;
  return pi == p.size();
}

}  // namespace prgpack::cli
