/*
 * Turns a VersionInfo into the nested node layout of a version resource. writeNode writes each
 * node recursively: length, value length, type, UTF-16 key, padding to four, the value, then each
 * child after padding to four. The length is patched in once the node's bytes are known.
 * versionResource builds the tree with the fixed part as the root's binary value, a VarFileInfo
 * block holding one translation, and a StringFileInfo block holding one table keyed by language
 * and code page.
 */
#include "image/version_info.h"

#include <cstdio>

#include "image/byte_output.h"

namespace image {
namespace {

// One node of the version block: length, value length, type, key, padding, value, children.
struct Node {
    std::string key;
    Bytes value;
    std::uint16_t valueLength; // in bytes for binary values, in 16-bit units for texts
    std::uint16_t type;        // 0 binary, 1 text
    std::vector<Node> children;
};

// Widens each byte to one 16-bit unit and adds a terminating zero unit, so "ab" gives 6 bytes;
// only ASCII comes out as the same text.
Bytes utf16(const std::string& text) {
    Bytes out;
    for (unsigned char c : text)
        appendU16(out, c);
    appendU16(out, 0);
    return out;
}

void padTo4(Bytes& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// Writes the node; its length counts through its last byte, not its own trailing padding.
void writeNode(Bytes& out, const Node& node) {
    const std::size_t start = out.size();
    appendU16(out, 0); // length, filled in below
    appendU16(out, node.valueLength);
    appendU16(out, node.type);
    Bytes key = utf16(node.key);
    out.insert(out.end(), key.begin(), key.end());
    // The value must start on a four-byte boundary counted from the start of out, so a key of any
    // length is followed by 0 or 2 zero bytes.
    padTo4(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const Node& child : node.children) {
        padTo4(out);
        writeNode(out, child);
    }
    // The length covers the node's header, key, value, children and the padding between them, but
    // not padding added after the last child.
    const std::size_t length = out.size() - start;
    out[start] = static_cast<std::uint8_t>(length);
    out[start + 1] = static_cast<std::uint8_t>(length >> 8);
}

Node textNode(const std::string& key, const std::string& text) {
    Bytes value = utf16(text);
    // valueLength counts 16-bit units including the terminator, so "1.0" gives 8 bytes and a value
    // length of 4.
    return {key, value, static_cast<std::uint16_t>(value.size() / 2), 1, {}};
}

Node blockNode(const std::string& key, std::vector<Node> children) {
    // Blocks carry no value, so their value length is 0; only their children give them content.
    return {key, {}, 0, 1, std::move(children)};
}

} // namespace

Bytes versionResource(const VersionInfo& info) {
    Bytes fixed;
    appendU32(fixed, 0xFEEF04BD); // signature
    appendU32(fixed, 0x00010000); // structure version
    appendU32(fixed, info.fileVersionHigh);
    appendU32(fixed, info.fileVersionLow);
    appendU32(fixed, info.productVersionHigh);
    appendU32(fixed, info.productVersionLow);
    appendU32(fixed, info.flagsMask);
    appendU32(fixed, info.flags);
    appendU32(fixed, info.operatingSystem);
    appendU32(fixed, info.fileType);
    appendU32(fixed, info.fileSubtype);
    appendU32(fixed, info.dateHigh);
    appendU32(fixed, info.dateLow);

    Bytes translation;
    appendU16(translation, info.language);
    appendU16(translation, info.codePage);

    char tableKey[9];
    // For example, language 0x0409 and code page 0x04B0 give "040904B0"; eight hex digits plus the
    // NUL fill the 9-byte buffer exactly.
    std::snprintf(tableKey, sizeof tableKey, "%04X%04X", info.language, info.codePage);
    std::vector<Node> strings;
    for (const auto& [key, text] : info.strings)
        strings.push_back(textNode(key, text));

    // The fixed part is 13 words, so its value length is 52 bytes. Type 0 marks it as binary.
    Node root{"VS_VERSION_INFO", fixed, static_cast<std::uint16_t>(fixed.size()), 0, {}};
    root.children.push_back(blockNode("VarFileInfo", {Node{"Translation", translation, 4, 0, {}}}));
    root.children.push_back(blockNode("StringFileInfo", {blockNode(tableKey, std::move(strings))}));

    Bytes out;
    writeNode(out, root);
    return out;
}

} // namespace image
