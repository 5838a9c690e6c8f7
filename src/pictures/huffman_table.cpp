#include "pictures/huffman_table.h"

#include "pictures/picture_error.h"

namespace pictures {

HuffmanTable optimalHuffmanTable(const SymbolCounts& counts) {
    constexpr int kMaxLength = 32;
    std::array<std::int64_t, 257> freq{};
    bool any = false;
    for (int i = 0; i < 256; ++i) {
        freq[i] = counts[i];
        any = any || counts[i] != 0;
    }
    if (!any) freq[0] = 1;
    freq[256] = 1; // reserves one code point so that no real code is all ones

    std::array<int, 257> codeSize{};
    std::array<int, 257> others;
    others.fill(-1);

    // Merge the two least frequent trees until one is left; ties take the larger symbol.
    for (;;) {
        int c1 = -1;
        std::int64_t v = INT64_MAX;
        for (int i = 0; i <= 256; ++i)
            if (freq[i] && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        int c2 = -1;
        v = INT64_MAX;
        for (int i = 0; i <= 256; ++i)
            if (freq[i] && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        if (c2 < 0) break;

        freq[c1] += freq[c2];
        freq[c2] = 0;
        ++codeSize[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++codeSize[c1];
        }
        others[c1] = c2;
        ++codeSize[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++codeSize[c2];
        }
    }

    std::array<int, kMaxLength + 1> bits{};
    for (int i = 0; i <= 256; ++i)
        if (codeSize[i]) {
            if (codeSize[i] > kMaxLength) throw PictureError("Huffman code longer than 32 bits");
            ++bits[codeSize[i]];
        }

    // Bring every length down to 16: a pair at the longest length is replaced by one code a
    // bit shorter, and a code from the next shorter length in use becomes two codes one bit
    // longer.
    int i = kMaxLength;
    for (; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    // Drop the reserved code point, which holds one of the longest codes.
    while (bits[i] == 0)
        --i;
    --bits[i];

    HuffmanTable table;
    for (int n = 1; n <= 16; ++n)
        table.codesOfLength[n] = std::uint8_t(bits[n]);
    for (int n = 1; n <= kMaxLength; ++n)
        for (int s = 0; s <= 255; ++s)
            if (codeSize[s] == n) table.symbols.push_back(std::uint8_t(s));
    return table;
}

HuffmanCodes huffmanCodes(const HuffmanTable& table) {
    HuffmanCodes codes;
    std::uint32_t code = 0;
    std::size_t next = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int k = 0; k < table.codesOfLength[length]; ++k) {
            if (next >= table.symbols.size()) throw PictureError("Huffman table lacks symbols");
            const std::uint8_t symbol = table.symbols[next++];
            codes.code[symbol] = std::uint16_t(code);
            codes.length[symbol] = std::uint8_t(length);
            ++code;
        }
        code <<= 1;
    }
    return codes;
}

} // namespace pictures
