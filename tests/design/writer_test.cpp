// Models that no stream can hold are refused by the writer, each with a clear message.
#include "design/sample_design.h"
#include "design/writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace design;
using namespace design_test;

// One refusal rule: a fresh sampleDesign() is changed by spoil, then writing must throw
// std::invalid_argument whose message contains message.
struct RefusedCase {
    std::string name;
    std::string message; // a part of the expected message
    std::function<void(FormDesign&)> spoil;
    // Lets gtest print a parameter by its name rather than as the struct's raw bytes.
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<RefusedCase> refusedCases() {
    // Appends a child after Image2 whose controlId is the old object count, 7 for the sample,
    // under the object at index parent; it has no properties unless some are given.
    const auto addChild = [](FormDesign& d, ClassCode classCode, std::size_t parent,
                             std::vector<Property> properties = {}) {
        d.objects.push_back({.controlId = static_cast<std::uint8_t>(d.objects.size()),
                             .name = "X",
                             .classCode = classCode,
                             .parent = parent,
                             .properties = std::move(properties)});
    };
    return {
        {"NoObjects", "at least the form", [](FormDesign& d) { d.objects.clear(); }},
        {"FormWithParent", "the form has no parent",
         [](FormDesign& d) { d.objects[0].parent = 0; }},
        {"ControlWithoutParent", "without a parent",
         [](FormDesign& d) { d.objects[1].parent.reset(); }},
        {"OwnParent", "neither the previous object",
         [](FormDesign& d) { d.objects[2].parent = 2; }},
        // Image2's parent Frame3 was closed by Image1, a later child of the form.
        {"ParentAlreadyClosed", "neither the previous object",
         [](FormDesign& d) { d.objects[6].parent = 3; }},
        {"CodeNotOfTheClass", "not known for its class",
         [&](FormDesign& d) {
             // Code 0x04 on an Image must be refused as a code its class does not know.
             addChild(d, ClassCode::Image, 0, {{0x04, Position{}}});
         }},
        {"ValueOfAnotherEncoding", "another encoding",
         [&](FormDesign& d) {
             // A Frame given a Position under code 0x03 must be refused because that code takes
             // another encoding.
             addChild(d, ClassCode::Frame, 0, {{0x03, Position{}}});
         }},
        {"CodeTwice", "held twice",
         [&](FormDesign& d) {
             // Both values are Number16 under code 0x12, so the only fault is the repeated code on
             // one object.
             addChild(d, ClassCode::TextBox, 0, {{0x12, Number16{1}}, {0x12, Number16{2}}});
         }},
        {"RawBytesOnKnownClass", "raw property bytes",
         [](FormDesign& d) { d.objects[2].rawProperties.bytes = sampleIcon(); }},
        {"PropertiesOnUnknownClass", "unknown class",
         [](FormDesign& d) { d.objects[2].classCode = static_cast<ClassCode>(0x7E); }},
        {"NameTooLong", "name too long",
         [](FormDesign& d) { d.objects[1].name.assign(65'536, 'n'); }},
        {"TextTooLong", "text too long",
         [&](FormDesign& d) {
             // StreamBuilder::text writes a 16-bit length, so 65,536 characters is one past the
             // most such a field can state.
             addChild(d, ClassCode::CommandButton, 0,
                      {{command_button_property::Caption, Text{std::string(65'536, 't')}}});
         }},
        {"FaceNameTooLong", "font face name too long",
         [&](FormDesign& d) {
             FontRecord font = sampleFont();
             // 256 is one past the 255-character face name that the boundary test below accepts.
             font.faceName.assign(256, 'f');
             addChild(d, ClassCode::CommandButton, 0, {{command_button_property::Font, font}});
         }},
    };
}

class RefusedModel : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedModel, IsNotWritten) {
    FormDesign d = sampleDesign();
    GetParam().spoil(d);
    try {
        writeFormDesign(d);
        // Reached only when nothing was thrown; an exception of any other type leaves the test as
        // an error.
        FAIL() << "model was written";
    } catch (const std::invalid_argument& error) {
        // Only a substring must match, so the rest of the message may change without breaking the
        // case.
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

// Case names become test names, so they must stay unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryRule, RefusedModel, testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return info.param.name; });

// Boundary counterpart of NameTooLong and FaceNameTooLong: 65,535 and 255 characters are each one
// below the refused lengths.
TEST(Writer, LongestFieldsThatFitAreWritten) {
    FormDesign d = sampleDesign();
    d.objects[1].name.assign(65'535, 'n');
    // properties[3] is Command3's Font; std::get throws bad_variant_access if that order changes.
    std::get<FontRecord>(d.objects[1].properties[3].value).faceName.assign(255, 'f');
    EXPECT_NO_THROW(writeFormDesign(d));
}

} // namespace
