#pragma once
// Records of the built executable held against their tables, field by field: a table lists
// each field's offset and what it holds (stored bytes, the address of a named place, or the
// address of some bytes whose content is what matters), and the table must cover the record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "built_executable.h"

namespace testsupport::fields {

using Bytes = std::vector<std::uint8_t>;

inline std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

inline Bytes littleEndian(std::uint32_t value, int width) {
    Bytes out;
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

inline std::uint32_t word(const Bytes& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
           static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

// The standard 16-byte layout of a GUID written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
inline Bytes guidBytes(const std::string& braced) {
    unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    const int read = std::sscanf(braced.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1,
                                 &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    EXPECT_EQ(read, 11) << braced;
    Bytes out = littleEndian(d1, 4);
    for (std::uint32_t v : {d2, d3})
        for (std::uint8_t byte : littleEndian(v, 2))
            out.push_back(byte);
    for (unsigned v : b)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// A text with its NUL, then zeros to `fieldSize` bytes.
inline Bytes textBytes(const std::string& text, std::size_t fieldSize = 0) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    if (out.size() < fieldSize) out.resize(fieldSize, 0);
    return out;
}

// One field of a record's table: its stored bytes, the address of a named place, or the address
// of some bytes in the image (a GUID, a text) whose content is what matters.
struct Field {
    enum Kind { Stored, PlaceAddress, PointsTo } kind;
    std::uint32_t offset;
    Bytes bytes;       // Stored: the bytes; PointsTo: the bytes at the address
    std::string place; // PlaceAddress
    std::uint32_t addend = 0;
};

inline Field bytes(std::uint32_t at, Bytes b) {
    return {Field::Stored, at, std::move(b), {}};
}
inline Field u16(std::uint32_t at, std::uint32_t v) {
    return bytes(at, littleEndian(v, 2));
}
inline Field u32(std::uint32_t at, std::uint32_t v) {
    return bytes(at, littleEndian(v, 4));
}
inline Field zeros(std::uint32_t at, std::uint32_t n) {
    return bytes(at, Bytes(n, 0));
}
inline Field guid(std::uint32_t at, const std::string& braced) {
    return bytes(at, guidBytes(braced));
}
inline Field address(std::uint32_t at, std::string place, std::uint32_t addend = 0) {
    return {Field::PlaceAddress, at, {}, std::move(place), addend};
}
inline Field pointsTo(std::uint32_t at, Bytes target) {
    return {Field::PointsTo, at, std::move(target), {}};
}

// Holds a record against its table: the fields follow each other without gap or overlap and
// cover the whole record, and the record starts on a 4-byte boundary.
inline void expectRecord(const testsupport::BuiltExecutable& exe, const std::string& what,
                         std::uint32_t at, std::uint32_t size, const std::vector<Field>& fields) {
    SCOPED_TRACE(what + " at " + hex(at));
    EXPECT_EQ(at % 4, 0u) << "not on a 4-byte boundary";
    const Bytes record = exe.at(at, size);
    std::uint32_t next = 0;
    for (const Field& f : fields) {
        EXPECT_EQ(f.offset, next) << "the table leaves a gap or overlaps before " << hex(f.offset);
        Bytes expected = f.kind == Field::PlaceAddress
                             ? littleEndian(exe.place(f.place) + f.addend, 4)
                         : f.kind == Field::PointsTo ? Bytes(4, 0)
                                                     : f.bytes;
        ASSERT_LE(f.offset + expected.size(), record.size()) << "field past the record's end";
        const Bytes actual(record.begin() + f.offset, record.begin() + f.offset + expected.size());
        if (f.kind == Field::PointsTo) {
            const std::uint32_t target = word(actual, 0);
            EXPECT_EQ(exe.at(target, static_cast<std::uint32_t>(f.bytes.size())), f.bytes)
                << "what the field at " << hex(f.offset) << " points to";
        } else {
            EXPECT_EQ(actual, expected) << "field at " << hex(f.offset);
        }
        next = f.offset + static_cast<std::uint32_t>(expected.size());
    }
    EXPECT_EQ(next, size) << "the table does not cover the record";
}

} // namespace testsupport::fields
