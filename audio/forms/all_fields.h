#pragma once
// Records whose array form must list every field: a shorter array is
// refused ("invalid length 2, expected struct X with 6 elements"), as a
// longer one is. Objects read as the record reads them.

#include <cstddef>

#include "json/read/form.h"

namespace hv::audio {

namespace detail {
const json::FormBase* all_fields(const json::FormBase* record, std::size_t fields);
}

template <class T>
json::Form<T> all_fields(json::Form<T> record, std::size_t fields) {
  return json::Form<T>(detail::all_fields(record.base(), fields));
}

}  // namespace hv::audio
