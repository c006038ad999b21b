#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.h"

namespace kd {

// Values keyed by item id in order of first appearance; a later value for the same id replaces
// the earlier one in its place.
class ItemAccumulator {
 public:
  void put(const std::string& id, Json value) {
    const auto [at, inserted] = m_index.try_emplace(id, m_values.size());
    if (inserted)
      m_values.push_back(std::move(value));
    else
      m_values[at->second] = std::move(value);
  }
  Json toArray() && {
    Json array = Json::array();
    for (Json& value : m_values) array.push_back(std::move(value));
    return array;
  }

 private:
  std::unordered_map<std::string, std::size_t> m_index;
  std::vector<Json> m_values;
};

}  // namespace kd
