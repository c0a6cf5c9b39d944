// thrust::counting_iterator of the emulation, the one thrust type that device
// code takes as a kernel argument: four bytes holding its start value.
#pragma once

#include <cstddef>
#include <iterator>

namespace thrust {

template <class T> class counting_iterator {
  public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = T;
    using pointer = void;
    using iterator_category = std::random_access_iterator_tag;

    counting_iterator() = default;
    explicit counting_iterator(T start) : value_(start) {}

    T operator*() const { return value_; }
    T operator[](difference_type k) const { return static_cast<T>(value_ + static_cast<T>(k)); }
    counting_iterator operator+(difference_type k) const { return counting_iterator(static_cast<T>(value_ + k)); }
    counting_iterator operator-(difference_type k) const { return counting_iterator(static_cast<T>(value_ - k)); }
    difference_type operator-(const counting_iterator &other) const { return value_ - other.value_; }
    counting_iterator &operator++() {
        ++value_;
        return *this;
    }
    counting_iterator &operator+=(difference_type k) {
        value_ = static_cast<T>(value_ + k);
        return *this;
    }
    bool operator==(const counting_iterator &other) const { return value_ == other.value_; }
    bool operator!=(const counting_iterator &other) const { return value_ != other.value_; }

  private:
    T value_{};
};

template <class T> counting_iterator<T> make_counting_iterator(T start) {
    return counting_iterator<T>(start);
}

} // namespace thrust
