#pragma once
// A picture in memory: rows from the top down, three bytes a pixel (red, green, blue).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace pictures {

// An allocator whose elements made without a value are left as they are: a decoder that fills
// every byte of a picture should not pay for clearing it first.
template <class T> struct UnclearedAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = UnclearedAllocator<U>; };
    UnclearedAllocator() = default;
    template <class U> UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}

    template <class U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
    template <class U, class... Arguments> void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }
};

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>> rgb; // width * height * 3 bytes

    Pixels() = default;
    // A black picture.
    Pixels(int w, int h) : width(w), height(h), rgb(byteCount(w, h), 0) {}
    // A picture whose every byte the caller is about to write.
    static Pixels uncleared(int w, int h) {
        Pixels pixels;
        pixels.width = w;
        pixels.height = h;
        pixels.rgb.resize(byteCount(w, h));
        return pixels;
    }

    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
    std::uint8_t* at(int x, int y) { return &rgb[(std::size_t(y) * width + x) * 3]; }
    friend bool operator==(const Pixels&, const Pixels&) = default;

  private:
    static std::size_t byteCount(int w, int h) { return std::size_t(w) * std::size_t(h) * 3; }
};

} // namespace pictures
