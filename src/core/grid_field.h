// Grid fields: values over a rectangle of grid indices j = jFirst..jLast, k = kFirst..kLast (the
// whole hydrodynamic grid, the wave grid or the computation area), stored contiguously with j
// varying fastest. A range whose last index is below its first holds no values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vavaz::core {

struct IndexRange {
  int32_t jFirst = 0, jLast = -1, kFirst = 0, kLast = -1;

  int32_t JCount() const { return jLast >= jFirst ? jLast - jFirst + 1 : 0; }
  int32_t KCount() const { return kLast >= kFirst ? kLast - kFirst + 1 : 0; }
  std::size_t Size() const {
    return static_cast<std::size_t>(JCount()) * static_cast<std::size_t>(KCount());
  }
  bool Contains(int32_t j, int32_t k) const {
    return j >= jFirst && j <= jLast && k >= kFirst && k <= kLast;
  }
  bool operator==(const IndexRange&) const = default;
};

template <typename T>
class GridField {
 public:
  GridField() = default;
  explicit GridField(const IndexRange& range, T value = T{})
      : range_(range), values_(range.Size(), value) {}

  const IndexRange& Range() const { return range_; }
  T& operator()(int32_t j, int32_t k) { return values_[Offset(j, k)]; }
  const T& operator()(int32_t j, int32_t k) const { return values_[Offset(j, k)]; }
  std::span<T> Values() { return values_; }
  std::span<const T> Values() const { return values_; }
  void Fill(T value) { std::fill(values_.begin(), values_.end(), value); }

 private:
  std::size_t Offset(int32_t j, int32_t k) const {
    return static_cast<std::size_t>(k - range_.kFirst) * static_cast<std::size_t>(range_.JCount()) +
           static_cast<std::size_t>(j - range_.jFirst);
  }
  IndexRange range_;
  std::vector<T> values_;
};

// Copies the values of `from` into `to` over the window where both ranges and `window` overlap.
template <typename T, typename U>
void CopyWindow(const GridField<T>& from, GridField<U>& to, const IndexRange& window) {
  IndexRange a = from.Range(), b = to.Range();
  int32_t j0 = std::max({a.jFirst, b.jFirst, window.jFirst});
  int32_t j1 = std::min({a.jLast, b.jLast, window.jLast});
  int32_t k0 = std::max({a.kFirst, b.kFirst, window.kFirst});
  int32_t k1 = std::min({a.kLast, b.kLast, window.kLast});
  for (int32_t k = k0; k <= k1; ++k)
    for (int32_t j = j0; j <= j1; ++j) to(j, k) = static_cast<U>(from(j, k));
}

}  // namespace vavaz::core
