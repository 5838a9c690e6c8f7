// Writing and reading the design: both directions, layout of records and values, and
// objects the tables do not know.
#include "design/reader.h"
#include "design/sample_design.h"
#include "design/stream_builder.h"
#include "design/stream_walk.h"
#include "design/writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace design;
using namespace design_test;

std::vector<std::uint8_t> sampleStream() {
    return writeFormDesign(sampleDesign());
}

bool contains(std::span<const std::uint8_t> haystack, std::span<const std::uint8_t> needle) {
    // search returns an empty subrange when the needle is not found.
    return !std::ranges::search(haystack, needle).empty();
}

TEST(DesignRoundTrip, WrittenDesignReadsBackAsTheModel) {
    const std::vector<std::uint8_t> stream = sampleStream();
    EXPECT_EQ(readFormDesign(stream, kFormType), sampleDesign());
}

TEST(DesignRoundTrip, ReadStreamWritesBackTheSameBytes) {
    const std::vector<std::uint8_t> stream = sampleStream();
    EXPECT_EQ(writeFormDesign(readFormDesign(stream, kFormType)), stream);
}

TEST(DesignRoundTrip, HeaderAndTreeAreLaidOutAsStored) {
    const std::vector<std::uint8_t> stream = sampleStream();
    EXPECT_EQ(stream[0], 0xFF);
    EXPECT_EQ(stream[1], 0xCC);
    EXPECT_EQ(stream[2], 0x31);
    EXPECT_EQ(stream[3], 0x00);
    EXPECT_EQ(stream[4], 6);
    EXPECT_TRUE(std::equal(kFormType.bytes.begin(), kFormType.bytes.end(), stream.begin() + 5));
    EXPECT_TRUE(std::all_of(stream.begin() + 53, stream.begin() + 89, [](auto b) { return !b; }));
    // The body length counts from offset 89 to the end, its own 4 bytes included.
    EXPECT_EQ(le32(stream, 89), stream.size() - 89);

    const StreamLayout layout = walkStream(stream);
    EXPECT_EQ(layout.structure, kSampleStructure);
    ASSERT_EQ(layout.records.size(), 7u);
    // The form's record ends right before the 01 that opens its children.
    EXPECT_EQ(stream[layout.records[0].offset + layout.records[0].length], 0x01);
    // Body length: its own 4 bytes, every record and every structure byte.
    std::size_t sum = 4 + layout.structure.size();
    for (const RecordPlace& record : layout.records)
        sum += record.length;
    EXPECT_EQ(sum, le32(stream, 89));

    const FormDesign read = readFormDesign(stream, kFormType);
    // Objects 1, 2, 3, 5 and 6 sit directly under the form, and object 4 sits under object 3.
    EXPECT_EQ(read.children(0), (std::vector<std::size_t>{1, 2, 3, 5, 6}));
    EXPECT_EQ(read.children(3), (std::vector<std::size_t>{4}));
}

TEST(DesignRoundTrip, PicturesAreViewsIntoTheStream) {
    const std::vector<std::uint8_t> stream = sampleStream();
    const FormDesign read = readFormDesign(stream, kFormType);
    const auto& icon = std::get<PictureRecord>(*read.objects[0].find(form_property::Icon));
    // Together with the next check, this shows the icon's span points inside the stream's buffer,
    // so reading did not copy it.
    EXPECT_GE(icon.file.data(), stream.data());
    EXPECT_LE(icon.file.data() + icon.file.size(), stream.data() + stream.size());
    EXPECT_TRUE(std::ranges::equal(icon.file, sampleIcon()));
}

// The literal record of the text box: length 27, id 3, name "Text2" with its NUL, class
// 0x02, position (9 bytes), tab index (3 bytes), FF.
const std::vector<std::uint8_t> kText2Record{0x1B, 0x00, 0x00, 0x00, 0x03, 0x05, 0x00, 'T',  'e',
                                             'x',  't',  '2',  0x00, 0x02, 0x04, 0x20, 0x0D, 0xA0,
                                             0x05, 0xB7, 0x0C, 0xED, 0x03, 0x12, 0x01, 0x00, 0xFF};

TEST(DesignRoundTrip, WriterLaysOutARecordFieldByField) {
    FormDesign d;
    d.formType = kFormType;
    d.objects = {
        {.controlId = 0, .name = "F", .classCode = ClassCode::Form},
        {.controlId = 3,
         .name = "Text2",
         .classCode = ClassCode::TextBox,
         .parent = 0,
         .properties = {{text_box_property::Position, Position{3360, 1440, 3255, 1005}},
                        {text_box_property::TabIndex, Number16{1}}}},
    };
    StreamBuilder expected;
    expected.header(kFormType);
    // The form's record is length 11, id 0, name length 1, "F", NUL, class 0x0D and FF; the 01
    // after it opens its children.
    expected.u32(11).u8(0).u16(1).str("F").u8(0).u8(0x0D).u8(0xFF).u8(0x01);
    for (std::uint8_t byte : kText2Record)
        expected.u8(byte);
    expected.u8(0x02).u8(0x04);
    std::vector<std::uint8_t> bytes = expected.finish().bytes;
    bytes[4] = 0; // the header byte as the model holds it

    EXPECT_EQ(writeFormDesign(d), bytes);
    // The stream must match in both directions: the model writes these bytes, and the bytes read
    // back as the model.
    EXPECT_EQ(readFormDesign(bytes, kFormType), d);
}

TEST(DesignRoundTrip, PropertiesAreWrittenInAscendingCodeOrder) {
    FormDesign d;
    d.formType = kFormType;
    d.objects = {{.controlId = 0,
                  .name = "F",
                  .classCode = ClassCode::Form,
                  .properties = {{form_property::StartUpPosition, OneByte{2}},
                                 {form_property::Caption, Text{"C"}}}}};
    const FormDesign read = readFormDesign(writeFormDesign(d), kFormType);
    ASSERT_EQ(read.objects[0].properties.size(), 2u);
    EXPECT_EQ(read.objects[0].properties[0].code, form_property::Caption);
    EXPECT_EQ(read.objects[0].properties[1].code, form_property::StartUpPosition);
}

// The record's class, not the code alone, decides how a value is encoded: 0x03 is 8
// bytes of position in an Image, 4 bytes of colour in a Frame.
TEST(DesignRoundTrip, EncodingOfACodeDependsOnTheClass) {
    StreamBuilder b;
    b.header(kFormType);
    b.beginRecord(0, "F", 0x0D).endRecord().u8(0x01);
    // In an Image, 0x03 carries four 16-bit values, 9 bytes with the code byte.
    b.beginRecord(1, "I", 0x18).u8(0x03).u16(360).u16(840).u16(14940).u16(14250).endRecord();
    // recordStart gives the start of the most recent record, so the difference is that record's
    // length.
    const std::size_t imageLength = b.size() - b.recordStart();
    b.u8(0x03);
    // In a Frame, 0x03 carries one 32-bit colour, 5 bytes with the code byte.
    b.beginRecord(2, "R", 0x03).u8(0x03).u32(0x00FFFFFF).endRecord();
    const std::size_t frameLength = b.size() - b.recordStart();
    b.u8(0x02).u8(0x04);
    const Stream stream = b.finish();

    EXPECT_EQ(imageLength, 11u + 9u);
    EXPECT_EQ(frameLength, 11u + 5u);
    const FormDesign read = readFormDesign(stream.bytes, kFormType);
    EXPECT_EQ(*read.objects[1].find(0x03), PropertyValue(Position{360, 840, 14940, 14250}));
    EXPECT_EQ(*read.objects[2].find(0x03), PropertyValue(Colour{0x00FFFFFF}));
    EXPECT_EQ(writeFormDesign(read), stream.bytes);
}

TEST(DesignRoundTrip, TextOfMBytesTakesMPlus3) {
    FormDesign d;
    d.formType = kFormType;
    d.objects = {{.controlId = 0,
                  .name = "FrmEmployee",
                  .classCode = ClassCode::Form,
                  .properties = {{form_property::LinkTopic, Text{"Form1"}}}}};
    const std::vector<std::uint8_t> stream = writeFormDesign(d);
    // For M = 5 the value is the length word (2 bytes), "Form1" and a NUL: 5 + 3 = 8 bytes after
    // the code.
    const std::vector<std::uint8_t> property{0x24, 0x05, 0x00, 'F', 'o', 'r', 'm', '1', 0x00};
    EXPECT_TRUE(contains(stream, property));
    // The form record is 10 fixed bytes, 11 for "FrmEmployee", and 1 + 8 for the property, 30 in
    // all.
    EXPECT_EQ(le32(stream, 93), 10u + 11u + 1u + 8u);
}

TEST(DesignRoundTrip, FontIsStoredInFull) {
    FormDesign d;
    d.formType = kFormType;
    d.objects = {{.controlId = 0, .name = "F", .classCode = ClassCode::Form},
                 {.controlId = 1,
                  .name = "B",
                  .classCode = ClassCode::CommandButton,
                  .parent = 0,
                  .properties = {{command_button_property::Font, sampleFont()}}}};
    // 0x1D, version 1, then 0x0000 and 0x00, then 400 as 90 01, 82500 as 44 42 01 00, and the face
    // length 7 followed by "Verdana" without a NUL.
    const std::vector<std::uint8_t> font{0x1D, 0x01, 0x00, 0x00, 0x00, 0x90, 0x01, 0x44, 0x42, 0x01,
                                         0x00, 0x07, 'V',  'e',  'r',  'd',  'a',  'n',  'a'};
    EXPECT_TRUE(contains(writeFormDesign(d), font));
}

TEST(DesignRoundTrip, PictureIsLengthTagSizeAndFile) {
    FormDesign d;
    d.formType = kFormType;
    d.objects = {{.controlId = 0,
                  .name = "F",
                  .classCode = ClassCode::Form,
                  .properties = {{form_property::Icon, PictureRecord{sampleIcon()}}}}};
    // Code 0x23, length 16 = size 8 + 8, tag "lt\0\0", size 8, then the sample's 8 bytes and the
    // record's FF.
    std::vector<std::uint8_t> picture{0x23, 16, 0, 0, 0, 0x6C, 0x74, 0, 0, 8, 0, 0, 0};
    picture.insert(picture.end(), sampleIcon().begin(), sampleIcon().end());
    picture.push_back(0xFF);
    EXPECT_TRUE(contains(writeFormDesign(d), picture));
}

TEST(DesignRoundTrip, RecordOfAnUnknownClassKeepsItsBytesAndChildren) {
    // A class that the tables do not know keeps its property bytes as raw bytes, and they are
    // written back unchanged.
    const std::vector<std::uint8_t> raw{0x01, 0xFF, 0x7F, 0x00};
    FormDesign d;
    d.formType = kFormType;
    d.objects = {{.controlId = 0, .name = "F", .classCode = ClassCode::Form},
                 {.controlId = 1,
                  .name = "Grid1",
                  .classCode = static_cast<ClassCode>(0x7E),
                  .parent = 0,
                  .rawProperties = {raw}},
                 {.controlId = 2,
                  .name = "Text1",
                  .classCode = ClassCode::TextBox,
                  .parent = 1,
                  .properties = {{text_box_property::TabIndex, Number16{7}}}}};
    const std::vector<std::uint8_t> stream = writeFormDesign(d);
    // Text1 is Grid1's child, so the structure runs: form's children, Grid1's children, two
    // closes, end.
    EXPECT_EQ(walkStream(stream).structure, (std::vector<std::uint8_t>{1, 1, 2, 2, 4}));
    const FormDesign read = readFormDesign(stream, kFormType);
    EXPECT_EQ(read, d);
    EXPECT_EQ(writeFormDesign(read), stream);
}

TEST(DesignRoundTrip, FormWithoutChildrenEndsWith04) {
    FormDesign d;
    d.formType = kFormType;
    d.objects = {{.controlId = 0, .name = "F", .classCode = ClassCode::Form}};
    const std::vector<std::uint8_t> stream = writeFormDesign(d);
    // 93 header bytes, the 11-byte form record and the closing 04.
    EXPECT_EQ(stream.size(), 93u + 11u + 1u);
    EXPECT_EQ(stream.back(), 0x04);
    EXPECT_EQ(readFormDesign(stream, kFormType), d);
}

// A deep tree reads and writes without recursion: each object the only child of the last.
TEST(DesignRoundTrip, DeepTreeNeedsNoStack) {
    constexpr std::size_t kDepth = 200'000;
    FormDesign d;
    d.formType = kFormType;
    d.objects.resize(kDepth);
    // Each object is the only child of the one before it, which gives a chain 200,000 deep.
    for (std::size_t i = 0; i < kDepth; ++i) {
        d.objects[i].classCode = i == 0 ? ClassCode::Form : ClassCode::Frame;
        if (i > 0) d.objects[i].parent = i - 1;
    }
    const std::vector<std::uint8_t> stream = writeFormDesign(d);
    // Each record takes 10 bytes. Every object but the last is followed by a 01, and the chain
    // closes with kDepth − 1 bytes of 02 and a final 04.
    EXPECT_EQ(stream.size(), 93 + kDepth * 10 + (kDepth - 1) * 2 + 1);
    EXPECT_EQ(readFormDesign(stream, kFormType), d);
}

} // namespace
