#include "core/secret_json_reader.h"

#include <sodium.h>

#include <algorithm>
#include <string>
#include <utility>

#include "core/json_number_text.h"
#include "core/json_string_text.h"

namespace kd {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Zeroes the text of every string in `value`, in place.
void wipeStrings(Json& value) noexcept {
  if (value.is_string()) {
    std::string& text = *value.get_ptr<std::string*>();
    sodium_memzero(text.data(), text.size());
  } else if (value.is_structured()) {
    for (Json& element : value) wipeStrings(element);
  }
}

// A decoded object key, zeroed when it goes away. Its capacity is reserved before decoding, so it
// never reallocates.
class KeyScratch {
 public:
  explicit KeyScratch(std::size_t capacity) { m_text.reserve(capacity); }
  ~KeyScratch() { sodium_memzero(m_text.data(), m_text.size()); }
  KeyScratch(const KeyScratch&) = delete;
  KeyScratch& operator=(const KeyScratch&) = delete;
  std::string& text() { return m_text; }

 private:
  std::string m_text;
};

// Makes room for one more member, as the vector under the object would, but moving the values:
// the vector copies them (its keys are const, so its elements cannot be moved) and frees the
// originals unwiped. Only the keys, the field names, are copied here.
void growMembers(Json::object_t& members) {
  Json::object_t larger;
  larger.reserve(std::max<std::size_t>(1, members.capacity() * 2));
  for (auto& [name, value] : members) larger.emplace_back(name, std::move(value));
  members.swap(larger);
}

// The place of the value of the member `name`: a new member at the end or, for a repeated name,
// the earlier member's value, wiped and emptied. As in the JSON library, the last of repeated
// names gives the value and the first the place.
Json& memberValue(Json::object_t& members, std::string_view name) {
  const auto earlier = members.find(name);
  if (earlier != members.end()) {
    wipeStrings(earlier->second);
    earlier->second = nullptr;
    return earlier->second;
  }
  if (members.size() == members.capacity()) growMembers(members);
  return members.emplace_back(name, nullptr).second;
}

Json& memberValue(Json::object_t& members, const JsonStringText& key) {
  if (!key.escaped) return memberValue(members, key.raw);
  KeyScratch decoded(key.raw.size());
  decodeJsonString(key, decoded.text());
  return memberValue(members, decoded.text());
}

bool isWhitespace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

class SecretJsonReader {
 public:
  explicit SecretJsonReader(std::string_view text) : m_rest(text) {}

  Json document() {
    if (m_rest.starts_with(kByteOrderMark)) m_rest.remove_prefix(kByteOrderMark.size());
    Json root;
    try {
      readValue(root, 0);
      // Only whitespace may follow, up to the end or a zero byte: the JSON library reads a zero
      // byte between tokens as the end of its input.
      if (peek() != '\0') raiseNotJson();
    } catch (...) {
      wipeStrings(root);
      throw;
    }
    return root;
  }

 private:
  // The next byte past whitespace, not taken; a zero byte at the end of the text.
  char peek() {
    while (!m_rest.empty() && isWhitespace(m_rest.front())) m_rest.remove_prefix(1);
    return m_rest.empty() ? '\0' : m_rest.front();
  }

  void take(char expected) {
    if (peek() != expected) raiseNotJson();
    m_rest.remove_prefix(1);
  }

  // Whether the container being read ends here, after an element or, when `first`, at its start.
  bool closes(char closing, bool first) {
    if (peek() == closing) {
      m_rest.remove_prefix(1);
      return true;
    }
    if (!first) take(',');
    return false;
  }

  void readValue(Json& into, std::size_t depth) {
    switch (peek()) {
      case '{':
        return readObject(into, depth + 1);
      case '[':
        return readArray(into, depth + 1);
      case '"':
        return readString(into);
      case 't':
        return readLiteral("true", true, into);
      case 'f':
        return readLiteral("false", false, into);
      case 'n':
        return readLiteral("null", nullptr, into);
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return readJsonNumber(m_rest, into);
      default:
        raiseNotJson();
    }
  }

  void readObject(Json& into, std::size_t depth) {
    if (depth > kSecretJsonMaxDepth) raiseNotJson();
    m_rest.remove_prefix(1);
    into = Json::object();
    auto& members = into.get_ref<Json::object_t&>();
    for (bool first = true; !closes('}', first); first = false) {
      take('"');
      Json& value = memberValue(members, scanJsonString(m_rest));
      take(':');
      readValue(value, depth);
    }
  }

  void readArray(Json& into, std::size_t depth) {
    if (depth > kSecretJsonMaxDepth) raiseNotJson();
    m_rest.remove_prefix(1);
    into = Json::array();
    auto& elements = into.get_ref<Json::array_t&>();
    // Growing moves the elements: no text is copied.
    for (bool first = true; !closes(']', first); first = false) readValue(elements.emplace_back(), depth);
  }

  // The string is made at its final size, or at the size of its raw text when it has escapes, and
  // never grows: growing would reallocate, and reserving would round the room up.
  void readString(Json& into) {
    m_rest.remove_prefix(1);
    const JsonStringText raw = scanJsonString(m_rest);
    if (!raw.escaped) {
      into = raw.raw;
      return;
    }
    into = Json::string_t(raw.raw.size(), '\0');
    std::string& text = into.get_ref<std::string&>();
    text.clear();
    decodeJsonString(raw, text);
  }

  void readLiteral(std::string_view word, Json value, Json& into) {
    if (!m_rest.starts_with(word)) raiseNotJson();
    m_rest.remove_prefix(word.size());
    into = std::move(value);
  }

  std::string_view m_rest;
};

}  // namespace

Json parseSecretJson(std::string_view text) {
  return SecretJsonReader(text).document();
}

}  // namespace kd
