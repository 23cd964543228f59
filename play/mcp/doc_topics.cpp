/*
 * Cuts the built-in Markdown into a flat list of topics and answers questions from it. No tree is
 * stored: a topic's subsections are the unbroken run of deeper topics right after it, so the list
 * must stay in document order. docs_answer tries the empty topic, then the manual, then headings,
 * then body text, and bounds the result at the end. docs_tool builds the list again on each call.
 */
#include "play/mcp/doc_topics.h"

#include <locale.h>
#include <wctype.h>

#include "platform/text/quote.h"
#include "platform/text/text_lines.h"
#include "platform/text/utf8.h"
#include "play/mcp/builtin_texts.h"
#include "play/mcp/tool_result.h"

namespace hv::play {
namespace {

std::string_view trim_line(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The C library's Unicode tables, through a UTF-8 locale of our own so the
// process locale does not matter.
locale_t unicode_locale() {
  // Made once, on first use, and kept for the life of the process. It is null when the system has
  // neither locale, and lower_text then lowers ASCII letters only.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

}  // namespace

std::string lower_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  locale_t loc = unicode_locale();
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = hv::decode_utf8(text, i, cp);
    // A byte that does not decode is copied as it is and stepped over, so the loop always moves
    // on.
    if (len == 0) {
      out += text[i++];
      continue;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
    } else if (loc) {
      hv::append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)));
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::vector<DocTopic> split_doc_topics(std::string_view text, int level_offset) {
  std::vector<DocTopic> topics;
  bool in_code = false;
  for (std::string_view line : text_lines(text)) {
    // A fence may be indented, so it is looked for after the blanks. Headings are counted on the
    // untouched line, which makes an indented "#" plain text.
    std::string_view lead = line;
    while (!lead.empty() && (lead.front() == ' ' || lead.front() == '\t')) lead.remove_prefix(1);
    if (lead.starts_with("```")) {
      // Within a fence a line such as "# build" stays text instead of starting a topic.
      in_code = !in_code;
    } else if (!in_code) {
      std::size_t hashes = 0;
      while (hashes < line.size() && line[hashes] == '#') ++hashes;
      // "## Lights" is a heading at level 2 plus the offset; "##Lights" and "#### Lights" stay in
      // the text of the topic above.
      if (hashes >= 1 && hashes <= 3 && hashes < line.size() && line[hashes] == ' ')
        topics.push_back(
            {std::string(trim_line(line.substr(hashes + 1))), {}, static_cast<int>(hashes) + level_offset});
    }
    if (!topics.empty()) {
      topics.back().text.append(line);
      topics.back().text += '\n';
    }
  }
  return topics;
}

std::vector<DocTopic> doc_topics() {
  std::vector<DocTopic> topics = split_doc_topics(reference_text(), 0);
  // The offset moves the guide's top heading from level 1 to 2, so the section list, which skips
  // level 1, still shows it.
  std::vector<DocTopic> guide = split_doc_topics(guide_text(), 1);
  if (!guide.empty()) guide.front().title = "Guides";
  topics.insert(topics.end(), std::make_move_iterator(guide.begin()), std::make_move_iterator(guide.end()));
  return topics;
}

std::string topic_subtree(std::span<const DocTopic> topics, std::size_t index) {
  std::string text = topics[index].text;
  // With levels 2, 3, 3, 2, the subtree of the first topic is the first three.
  for (std::size_t k = index + 1; k < topics.size() && topics[k].level > topics[index].level; ++k)
    text += topics[k].text;
  return text;
}

std::string docs_answer(std::span<const DocTopic> topics, std::string_view topic, std::string_view manual) {
  topic = trim_line(topic);
  if (topic.empty()) {
    std::string list = "Sections (call docs with a topic to read one):\n";
    for (const DocTopic& t : topics) {
      if (t.level < 2) continue;
      list.append(2 * static_cast<std::size_t>(t.level - 2), ' ');
      list += "- " + t.title + "\n";
    }
    return list;
  }
  const std::string wanted = lower_text(topic);
  // Tested before the headings, so "manual" alone never reaches the title search.
  if (wanted == "manual" || wanted == "agent manual") return std::string(manual);

  std::vector<std::string> contributions;
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < topics.size(); ++i) {
    if (lower_text(topics[i].title).find(wanted) == std::string::npos) continue;
    bool inside_earlier = false;
    for (std::size_t m : matches) {
      bool inside = topics[i].level > topics[m].level;
      // Topic i lies in m's subtree only if all topics after m up to i are deeper than m. Its text
      // then already comes with m's, and adding it would show it twice.
      for (std::size_t k = m + 1; inside && k < i; ++k) inside = topics[k].level > topics[m].level;
      if (inside) {
        inside_earlier = true;
        break;
      }
    }
    matches.push_back(i);
    if (!inside_earlier) contributions.push_back(topic_subtree(topics, i));
  }
  // Body text is searched only when no title matches, and gives at most four topics, each without
  // its subsections.
  if (contributions.empty()) {
    for (const DocTopic& t : topics) {
      if (contributions.size() == 4) break;
      if (lower_text(t.text).find(wanted) != std::string::npos) contributions.push_back(t.text);
    }
  }
  if (contributions.empty())
    return "Nothing in the docs mentions " + quote(topic) + ". Call docs without a topic for the section list.";

  std::string answer;
  for (const std::string& c : contributions) {
    // The first section goes in whatever its size and is shortened below. After that a section is
    // added whole or not at all: 20000 bytes plus 5000 would pass 24000, so the note ends the
    // answer.
    if (!answer.empty() && answer.size() + c.size() > kDocsAnswerBytes) {
      answer += "\n(More sections match; ask for a narrower topic.)\n";
      break;
    }
    answer += c;
    answer += '\n';
  }
  if (answer.size() > kDocsAnswerBytes) {
    std::size_t cut = kDocsAnswerBytes;
    while (cut > 0 && (static_cast<unsigned char>(answer[cut]) & 0xC0) == 0x80) --cut;
    answer.resize(cut);
    answer += "\n(Cut here; ask for a narrower topic.)\n";
  }
  return answer;
}

json::Value docs_tool(std::optional<std::string_view> topic) {
  const std::vector<DocTopic> topics = doc_topics();
  return text_tool_result(docs_answer(topics, topic.value_or(""), agent_manual_text()), false);
}

std::string tool_slug(std::string_view heading) {
  std::string out;
  for (char ch : heading) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 32);
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else if ((c & 0xC0) == 0x80) {
      // A continuation byte belongs to a character already written as a dash.
    } else if (out.empty() || out.back() != '-') {
      // "Hello, World!" gives "hello-world-" here, and the end is trimmed below; a heading of
      // punctuation alone gives an empty word.
      out += '-';
    }
  }
  std::size_t a = out.find_first_not_of('-');
  if (a == std::string::npos) return {};
  std::size_t b = out.find_last_not_of('-');
  return out.substr(a, b - a + 1);
}

}  // namespace hv::play
