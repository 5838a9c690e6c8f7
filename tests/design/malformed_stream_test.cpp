// Every check of reading: one malformed stream per check, each failing with its check
// and the offset it names; and every truncation of a valid stream failing cleanly.
#include "design/design_error.h"
#include "design/reader.h"
#include "design/sample_design.h"
#include "design/stream_builder.h"
#include "design/writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace design;
using namespace design_test;

// These are the class bytes that records carry in the streams built below.
constexpr std::uint8_t kForm = 0x0D;
constexpr std::uint8_t kButton = 0x04;
constexpr std::uint8_t kFrame = 0x03;
constexpr std::uint8_t kImage = 0x18;

// Header, then the form's record "F" with the properties that `properties` writes.
StreamBuilder formWith(const std::function<void(StreamBuilder&)>& properties) {
    // Reading expects exactly one form record after the header, and the caller appends what
    // follows it.
    StreamBuilder b;
    b.header(kFormType).beginRecord(0, "F", kForm);
    properties(b);
    b.endRecord();
    return b;
}

StreamBuilder plainForm() {
    return formWith([](StreamBuilder&) {});
}

// A form with one child of `classCode` whose properties `properties` writes; then 02 04.
Stream childWith(std::uint8_t classCode, const std::function<void(StreamBuilder&)>& properties) {
    // 0x01 after the form's record announces its children; 0x02 closes them and 0x04 ends the
    // stream.
    StreamBuilder b = plainForm();
    b.u8(0x01).beginRecord(1, "C", classCode);
    properties(b);
    return b.endRecord().u8(0x02).u8(0x04).finish();
}

struct MalformedCase {
    // The case name becomes the test name through the instantiation below, and PrintTo lets gtest
    // print that name instead of the struct's bytes.
    std::string name;
    Check check;
    // Builds the stream and its expected offset. Cases that set at by hand name the offset
    // directly; the others call mark() at the byte where reading has to fail.
    std::function<Stream()> make;
    friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<MalformedCase> malformedCases() {
    // A picture value is code 0x02, a length field, a 4-byte tag, a 32-bit size and the file
    // bytes; a valid length is the size plus 8.
    const auto picture = [](StreamBuilder& b, std::uint32_t lengthField, std::string_view tag) {
        b.u8(0x02).u32(lengthField).str(tag).u32(3).str("abc");
    };
    return {
        // Header
        {"ShorterThanHeader", Check::HeaderSize,
         [] {
             // The header alone is 93 bytes, so dropping one leaves 92 bytes, and 92 is the offset
             // named.
             Stream s = StreamBuilder().header(kFormType).finish();
             s.bytes.pop_back();
             s.at = 92;
             return s;
         }},
        {"Signature", Check::Signature,
         [] {
             Stream s = plainForm().u8(0x04).finish();
             // Byte 1 belongs to the leading signature bytes, which the reader reports at offset
             // 0.
             s.bytes[1] = 0xCD;
             s.at = 0;
             return s;
         }},
        {"FormTypeDiffers", Check::FormType,
         [] {
             StreamBuilder b;
             // The stream carries a different form type, whose 16 bytes begin at offset 5.
             b.header(kSecondFormGuid).beginRecord(0, "F", kForm).endRecord().u8(0x04);
             Stream s = b.finish();
             s.at = 5;
             return s;
         }},
        {"BodyLengthIsSizeLess93", Check::BodyLength,
         [] {
             // The body length field sits at 89; a correct value is size − 89, and −4 makes it
             // size − 93.
             Stream s = plainForm().u8(0x04).finish(-4);
             s.at = 89;
             return s;
         }},
        {"ByteAfterEndKeepingBodyLength", Check::BodyLength,
         [] {
             Stream s = plainForm().u8(0x04).finish();
             // Appending a byte without updating the body length makes the length field at 89
             // wrong.
             s.bytes.push_back(0x00);
             s.at = 89;
             return s;
         }},
        {"ByteAfterEndCountedInBodyLength", Check::BytesAfterEnd,
         [] { return plainForm().u8(0x04).mark().u8(0x00).finish(); }},
        // Records
        {"LengthFieldPastStream", Check::RecordPastStream,
         [] { return StreamBuilder().header(kFormType).mark().u8(0x0B).u8(0x00).finish(); }},
        {"RecordPastStream", Check::RecordPastStream,
         [] {
             StreamBuilder b = plainForm();
             b.u8(0x04);
             // The form's record is 11 bytes and only the 04 follows it, so 13 reaches one byte
             // past the end.
             b.patch32(93, 11 + 2);
             Stream s = b.finish();
             s.at = 93;
             return s;
         }},
        {"RecordPastStreamInChild", Check::RecordPastStream,
         [] {
             StreamBuilder b = plainForm();
             b.u8(0x01).mark().beginRecord(1, "C", kFrame).endRecord().u8(0x02).u8(0x04);
             // Uses the largest 32-bit length on the child's record.
             b.patch32(b.recordStart(), 0xFFFFFFFF);
             return b.finish();
         }},
        {"LengthBelow10", Check::RecordTooShort,
         [] {
             StreamBuilder b = plainForm();
             b.u8(0x04);
             // 9 is below the smallest record of 10 fixed bytes.
             b.patch32(93, 9);
             Stream s = b.finish();
             s.at = 93;
             return s;
         }},
        {"LengthBelow10PlusNameLength", Check::RecordTooShort,
         [] {
             StreamBuilder b;
             // The record really takes 10 + 5 = 15 bytes: length 4, id 1, name length 2, NUL 1,
             // class 1 and FF 1, plus the 5-byte name. Its length field says 12.
             b.header(kFormType).mark().u32(12).u8(0).text("ABCDE").u8(kForm).u8(0xFF).u8(0x04);
             return b.finish();
         }},
        {"EndMarkNotFF", Check::EndMark,
         [] {
             Stream s = plainForm().u8(0x04).finish();
             // The last of the form record's 11 bytes is its FF.
             s.at = 93 + 11 - 1;
             s.bytes[s.at] = 0xFE;
             return s;
         }},
        {"NameWithoutNul", Check::NameNul,
         [] {
             Stream s = plainForm().u8(0x04).finish();
             // The name starts at 93 + 7, after the length, id and name length; one byte later is
             // its NUL.
             s.at = 93 + 7 + 1;
             s.bytes[s.at] = 'x';
             return s;
         }},
        {"EndMarkBeforeRecordEnd", Check::EarlyEndMark,
         [] {
             // The FF here comes before bytes that the record's length still counts.
             return formWith([](StreamBuilder& b) { b.mark().u8(0xFF).u8(0x46).u8(2); })
                 .u8(0x04)
                 .finish();
         }},
        {"CodeNotInClassTable", Check::UnknownProperty,
         [] {
             // Code 0x02 is not in the form's table.
             return formWith([](StreamBuilder& b) { b.mark().u8(0x02).text("x"); })
                 .u8(0x04)
                 .finish();
         }},
        {"FormCodeInButton", Check::UnknownProperty,
         [] { return childWith(kButton, [](StreamBuilder& b) { b.mark().u8(0x46).u8(2); }); }},
        {"CodesOutOfOrder", Check::PropertyOutOfOrder,
         [] {
             return formWith([](StreamBuilder& b) {
                        // 0x03 comes before 0x01, so the codes descend.
                        b.u8(0x03).u32(0x00FFFFFF).mark().u8(0x01).text("x");
                    })
                 .u8(0x04)
                 .finish();
         }},
        {"CodeRepeated", Check::PropertyRepeated,
         [] {
             return formWith(
                        [](StreamBuilder& b) { b.u8(0x01).text("x").mark().u8(0x01).text("y"); })
                 .u8(0x04)
                 .finish();
         }},
        {"TextPastEndMark", Check::ValuePastEndMark,
         [] {
             // The text claims 10 bytes, but only "abc" and a NUL come before the FF.
             return formWith([](StreamBuilder& b) { b.u8(0x01).u16(10).mark().str("abc").u8(0); })
                 .u8(0x04)
                 .finish();
         }},
        {"TextWithoutNul", Check::TextNul,
         [] {
             // Where the NUL after "Hi" should be, the byte is '!'.
             return formWith([](StreamBuilder& b) { b.u8(0x01).u16(2).str("Hi").mark().u8('!'); })
                 .u8(0x04)
                 .finish();
         }},
        {"TextNulIsTheEndMark", Check::ValuePastEndMark,
         [] {
             // The NUL's place is taken by the record's closing FF.
             return formWith([](StreamBuilder& b) { b.u8(0x01).u16(2).str("Hi").mark(); })
                 .u8(0x04)
                 .finish();
         }},
        {"ClientAreaPastEndMark", Check::ValuePastEndMark,
         [] {
             // The client area gets two 32-bit words and then the end mark.
             return formWith([](StreamBuilder& b) { b.u8(0x35).u32(60).u32(450).mark(); })
                 .u8(0x04)
                 .finish();
         }},
        {"FrameColourPastEndMark", Check::ValuePastEndMark,
         [] {
             // A frame colour takes 4 bytes, but only 3 come before FF.
             return childWith(kFrame, [](StreamBuilder& b) { b.u8(0x03).mark().u16(0).u8(0); });
         }},
        // In an Image, 0x03 is a position: a colour's 4 bytes are too few, Width is missing.
        {"ImagePositionWithColourSize", Check::ValuePastEndMark,
         [] {
             return childWith(kImage,
                              [](StreamBuilder& b) { b.u8(0x03).u16(360).u16(840).mark(); });
         }},
        {"FontVersion2", Check::FontVersion,
         [] {
             return childWith(kButton, [](StreamBuilder& b) {
                 // The version byte is 2; the layout that is read (and written at 862) starts with
                 // 1.
                 b.u8(0x1D).mark().u8(2).u16(0).u8(0).u16(400).u32(82500).u8(1).str("V");
             });
         }},
        {"FontFacePastEndMark", Check::ValuePastEndMark,
         [] {
             return childWith(kButton, [](StreamBuilder& b) {
                 // The face length says 7, but only "Verd" follows before FF.
                 b.u8(0x1D).u8(1).u16(0).u8(0).u16(400).u32(82500).u8(7).mark().str("Verd");
             });
         }},
        {"PictureLengthNotSizePlus8", Check::PictureLength,
         [&picture] {
             StreamBuilder b = plainForm();
             b.u8(0x01).beginRecord(1, "I", kImage);
             // The length field starts after the 0x02 code byte, which is where the + 1 comes
             // from.
             const std::size_t lengthAt = b.size() + 1;
             // 3 + 9 is one more than size + 8.
             picture(b, 3 + 9, std::string_view("lt\0\0", 4));
             Stream s = b.endRecord().u8(0x02).u8(0x04).finish();
             s.at = lengthAt;
             return s;
         }},
        {"PictureTagDiffers", Check::PictureTag,
         [&picture] {
             StreamBuilder b = plainForm();
             b.u8(0x01).beginRecord(1, "I", kImage);
             // The tag starts after the code byte and the 4-byte length field, which is where the
             // + 5 comes from.
             const std::size_t tagAt = b.size() + 5;
             picture(b, 3 + 8, std::string_view("lt\0\1", 4));
             Stream s = b.endRecord().u8(0x02).u8(0x04).finish();
             s.at = tagAt;
             return s;
         }},
        {"PictureBytesPastEndMark", Check::ValuePastEndMark,
         [] {
             return childWith(kImage, [](StreamBuilder& b) {
                 // The size says 100 bytes but only 3 follow, while the length field itself agrees
                 // with size + 8.
                 b.u8(0x02)
                     .u32(100 + 8)
                     .str(std::string_view("lt\0\0", 4))
                     .u32(100)
                     .mark()
                     .str("abc");
             });
         }},
        // Structure bytes
        {"StreamEndsAfterRecord", Check::StructurePastStream,
         [] { return plainForm().mark().finish(); }},
        {"StreamEndsAfterChildrenFollow", Check::RecordPastStream,
         [] { return plainForm().u8(0x01).mark().finish(); }},
        {"UnknownStructureByte", Check::UnknownStructure,
         [] { return plainForm().mark().u8(0x05).finish(); }},
        {"NextSiblingRightAfterForm", Check::NoOpenParent,
         [] {
             StreamBuilder b = plainForm();
             // A 03 needs an open list of children, and none is open right after the form.
             b.mark().u8(0x03).beginRecord(1, "C", kFrame).endRecord().u8(0x04);
             return b.finish();
         }},
        {"EndOfChildrenRightAfterForm", Check::NoOpenParent,
         [] { return plainForm().mark().u8(0x02).u8(0x04).finish(); }},
        {"EndOfChildrenTooOften", Check::NoOpenParent,
         [] {
             StreamBuilder b = plainForm();
             // The second 02 closes more lists than were opened.
             b.u8(0x01).beginRecord(1, "C", kFrame).endRecord().u8(0x02).mark().u8(0x02).u8(0x04);
             return b.finish();
         }},
        {"EndWhileParentOpen", Check::ParentOpenAtEnd,
         [] {
             StreamBuilder b = plainForm();
             // The 04 arrives while the form's list of children is still open.
             b.u8(0x01).beginRecord(1, "C", kFrame).endRecord().mark().u8(0x04);
             return b.finish();
         }},
        {"EndWhileFormStillOpen", Check::ParentOpenAtEnd,
         [] {
             StreamBuilder b = plainForm();
             b.u8(0x01).beginRecord(4, "Frame3", kFrame).endRecord();
             // The 01 after Frame3 opens Frame3's children, so Command1 is Frame3's child. The
             // single 02 below closes only Frame3's list and leaves the form's open.
             b.u8(0x01).beginRecord(6, "Command1", kButton).endRecord();
             b.u8(0x02).mark().u8(0x04);
             return b.finish();
         }},
        {"ChildrenFollowAfterEndOfChildren", Check::ChildrenNotAfterRecord,
         [] {
             StreamBuilder b = plainForm();
             // Here 01 follows a 02 instead of a record.
             b.u8(0x01).beginRecord(1, "C", kFrame).endRecord().u8(0x02).mark().u8(0x01);
             b.beginRecord(2, "D", kFrame).endRecord().u8(0x02).u8(0x04);
             return b.finish();
         }},
    };
}

class MalformedStream : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedStream, FailsWithItsCheckAndOffset) {
    // Reading has to throw DesignError, and the error's check, its offset and the "offset N" in
    // its message must all match the case.
    const Stream stream = GetParam().make();
    try {
        readFormDesign(stream.bytes, kFormType);
        FAIL() << "stream was read";
    } catch (const DesignError& error) {
        EXPECT_EQ(error.check(), GetParam().check) << error.what();
        EXPECT_EQ(error.offset(), stream.at) << error.what();
        EXPECT_NE(std::string(error.what()).find("offset " + std::to_string(stream.at)),
                  std::string::npos);
    }
}

// Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(EveryCheck, MalformedStream, testing::ValuesIn(malformedCases()),
                         [](const auto& info) { return info.param.name; });

// Reads a copy of exactly the given bytes on the heap, so that AddressSanitizer sees any
// read past their end; gives the error, or none when the bytes were read.
std::optional<DesignError> readCopy(std::span<const std::uint8_t> bytes) {
    // Copying into an exactly sized heap block means any read past the end lands outside the
    // allocation.
    const auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    try {
        readFormDesign({copy.get(), bytes.size()}, kFormType);
        return std::nullopt;
    } catch (const DesignError& error) {
        return error;
    }
}

TEST(TruncatedStream, EveryPrefixFails) {
    const std::vector<std::uint8_t> stream = writeFormDesign(sampleDesign());
    for (std::size_t size = 0; size < stream.size(); ++size) {
        // Every proper prefix, from 0 bytes up to one short of the whole stream, has to produce an
        // error.
        EXPECT_TRUE(readCopy(std::span(stream).first(size))) << "prefix of " << size << " bytes";
    }
}

// With the body length made to match, each prefix gets past the header and fails inside
// the object data.
TEST(TruncatedStream, EveryPrefixWithMatchingBodyLengthFails) {
    const std::vector<std::uint8_t> stream = writeFormDesign(sampleDesign());
    // The loop starts at 93 because shorter prefixes do not reach the end of the header.
    for (std::size_t size = 93; size < stream.size(); ++size) {
        std::vector<std::uint8_t> prefix(stream.begin(), stream.begin() + size);
        const auto body = static_cast<std::uint32_t>(size - 89);
        for (int i = 0; i < 4; ++i)
            prefix[89 + i] = static_cast<std::uint8_t>(body >> (8 * i));
        const std::optional<DesignError> error = readCopy(prefix);
        ASSERT_TRUE(error) << "prefix of " << size << " bytes was read";
        EXPECT_NE(error->check(), Check::BodyLength) << size;
        // The offset an error names can be at most the prefix size.
        EXPECT_LE(error->offset(), size);
    }
}

} // namespace
