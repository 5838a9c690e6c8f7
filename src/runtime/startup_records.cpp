/*
 * Walks the start-up records from a ProjectHeader through guest memory and returns them as a
 * StartupRecords value, throwing LoadError at the first record that lies outside the image or
 * disagrees with another. readStartupRecords checks the header, ProjectInfo, the program data area
 * and the external table, then calls readForm for each FormTableEntry. readForm finds the object
 * descriptor with the same form-type GUID and hands its control table to readControlTable. Every
 * read goes through one RecordReader, which checks the address range against the image first, and
 * every count taken from a record is capped before it is multiplied into a size.
 */
#include "runtime/startup_records.h"

#include <algorithm>
#include <cstring>

#include "runtime/text.h"
#include "runtime/unwind.h"
#include "text/quoted.h"

namespace runtime {

namespace {

// Record sizes and the offsets the start routine reads.
constexpr std::uint32_t kProjectHeaderSize = 0x78;
constexpr std::uint32_t kProjectInfoSize = 0x23C;
constexpr std::uint32_t kObjectTableSize = 0x54;
constexpr std::uint32_t kObjectDescriptorSize = 0x30;
constexpr std::uint32_t kFormTableEntrySize = 0x50;
constexpr std::uint32_t kObjectInfoSize = 0x38 + 0x40; // fixed part, then the optional part
constexpr std::uint32_t kControlRecordSize = 0x28;
constexpr std::uint32_t kEventTableHead = 0x18;
constexpr std::uint32_t kExternalEntrySize = 8;
constexpr std::uint32_t kFirstSinkOffset = 0x34;
constexpr std::uint32_t kMaxSinkOffset = 0x10000;
// The cap keeps each size product within 32 bits: the largest, 0x1000 entries of 0x50 bytes, is
// 0x50000.
constexpr std::uint32_t kMaxCount = 0x1000; // bounds any count a record gives

// Reads fields of records in guest memory, each checked to lie inside the image.
class RecordReader {
  public:
    explicit RecordReader(const Library& library) : library_(library) {}

    // Every reader below calls this first, so a field outside the image becomes a LoadError naming
    // that field instead of a read of memory outside it.
    void require(std::uint32_t address, std::uint32_t size, const std::string& what) const {
        if (!library_.image.contains(address, size))
            throw LoadError(what + " at " + hex(address) + " (" + std::to_string(size) +
                            " bytes) lies outside the image");
    }
    std::uint32_t u32(std::uint32_t address, const std::string& what) const {
        require(address, 4, what);
        return library_.cpu.read32(address);
    }
    std::uint16_t u16(std::uint32_t address, const std::string& what) const {
        require(address, 2, what);
        const auto bytes = library_.cpu.read(address, 2);
        // The bytes are combined little-endian: 0x34 followed by 0x12 gives 0x1234.
        return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    }
    // A pointer field whose target, of the given size, must lie inside the image.
    std::uint32_t pointer(std::uint32_t field, std::uint32_t targetSize,
                          const std::string& what) const {
        const std::uint32_t target = u32(field, what);
        require(target, targetSize, what);
        return target;
    }
    GuidBytes guid(std::uint32_t address, const std::string& what) const {
        require(address, 16, what);
        GuidBytes bytes{};
        const auto read = library_.cpu.read(address, 16);
        std::copy(read.begin(), read.end(), bytes.begin());
        return bytes;
    }
    std::string text(std::uint32_t address, const std::string& what) const {
        std::string result;
        // A name holds at most 255 characters before its terminating zero; each byte is
        // range-checked on its own, so a short name ending at the image's last byte is still read.
        for (std::uint32_t i = 0; i < 256; ++i) {
            require(address + i, 1, what);
            const char c = static_cast<char>(library_.cpu.read(address + i, 1)[0]);
            if (c == 0) return result;
            result.push_back(c);
        }
        throw LoadError(what + " at " + hex(address) + " has no end");
    }
    std::uint32_t count(std::uint32_t value, const std::string& what) const {
        if (value > kMaxCount)
            throw LoadError(what + " " + std::to_string(value) + " is too large");
        return value;
    }

  private:
    const Library& library_;
};

const image::PeSection* sectionAt(const Library& library, std::uint32_t address) {
    for (const image::PeSection& section : library.image.sections) {
        const std::uint32_t start = library.image.base + section.virtualAddress;
        // Subtracting start before comparing avoids the overflow that start plus the size could
        // cause; an address in no section yields null.
        if (address >= start && address - start < section.loadedSize()) return &section;
    }
    return nullptr;
}

std::vector<ControlRecordInfo> readControlTable(const RecordReader& in, std::uint32_t table,
                                                std::uint32_t count, std::uint32_t objectInfo) {
    std::vector<ControlRecordInfo> controls;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Records sit back to back, so record 2 begins 0x50 bytes into the table.
        const std::uint32_t at = table + i * kControlRecordSize;
        const std::string what = "ControlRecord " + std::to_string(i);
        in.require(at, kControlRecordSize, what);
        ControlRecordInfo record;
        record.address = at;
        record.eventCount = in.u16(at + 0x02, what + " event count");
        record.sinkOffset = in.u32(at + 0x04, what + " sink offset");
        record.eventInterface = in.pointer(at + 0x08, 16, what + " event interface");
        record.id = in.u32(at + 0x0C, what + " id");
        record.eventTable =
            in.pointer(at + 0x18, kEventTableHead + 4u * record.eventCount, what + " EventTable");
        record.name = in.text(in.u32(at + 0x20, what + " name"), what + " name");
        // A sink offset must be a multiple of 4 from 0x34 up to 0x10000, so 0x30 and 0x36 are both
        // rejected.
        if (record.sinkOffset < kFirstSinkOffset || record.sinkOffset % 4 != 0 ||
            record.sinkOffset > kMaxSinkOffset)
            throw LoadError(what + " (" + text::quoted(record.name) + ") has a bad sink offset " +
                            hex(record.sinkOffset));
        if (in.u32(at + 0x24, what + " second id") != record.id)
            throw LoadError(what + " (" + text::quoted(record.name) + ") holds two different ids");
        // Only the form's own record is exempt from the check on the id's upper 16 bits.
        if (!record.isForm() && (record.id >> 16) != 3)
            throw LoadError(what + " (" + text::quoted(record.name) + ") has a bad id " +
                            hex(record.id));
        // The table's head leads back to the record and to the form's ObjectInfo.
        if (in.u32(record.eventTable + 4, what + " EventTable") != at ||
            in.u32(record.eventTable + 8, what + " EventTable") != objectInfo)
            throw LoadError("EventTable of " + text::quoted(record.name) + " at " +
                            hex(record.eventTable) + " does not lead back to its record");
        // Each record is compared with the ones before it, so the error names the later of two
        // records that share a sink offset or id.
        for (const ControlRecordInfo& other : controls)
            if (other.sinkOffset == record.sinkOffset || other.id == record.id)
                throw LoadError(what + " (" + text::quoted(record.name) +
                                ") shares its sink or id with " + text::quoted(other.name));
        controls.push_back(std::move(record));
    }
    // Counted after all records are read: zero form records and two or more are both rejected,
    // which lets the start routine find the form's record without a check.
    if (std::count_if(controls.begin(), controls.end(), [](auto& c) { return c.isForm(); }) != 1)
        throw LoadError("the control table holds no single record for the form itself");
    return controls;
}

FormRecords readForm(const Library& library, const RecordReader& in, std::uint32_t entry,
                     std::uint32_t objectTable) {
    FormRecords form;
    if (in.u32(entry, "FormTableEntry size") != kFormTableEntrySize)
        throw LoadError("FormTableEntry at " + hex(entry) + " has a bad size field");
    form.formType = in.guid(entry + 0x04, "FormTableEntry form type");
    form.designLength = in.u32(entry + 0x40, "FormTableEntry design length");
    form.designAddress = in.u32(entry + 0x48, "FormTableEntry design");

    // The design lies whole inside the code section.
    const image::PeSection* section = sectionAt(library, form.designAddress);
    // The length is compared with the room left between the design's start and the section's end,
    // which avoids overflow of address plus length; a 0x100-byte design starting 0x80 bytes before
    // the end is rejected.
    if (section == nullptr || !(section->characteristics & image::pe::kSectionExecute) ||
        form.designLength > library.image.base + section->virtualAddress + section->loadedSize() -
                                form.designAddress)
        throw LoadError("the form design at " + hex(form.designAddress) + " of " +
                        std::to_string(form.designLength) +
                        " bytes does not lie inside the code section");

    // The form's object: the descriptor whose ObjectInfo names the same form type.
    const std::uint32_t objectCount =
        in.count(in.u16(objectTable + 0x2A, "ObjectTable count"), "ObjectTable object count");
    const std::uint32_t descriptors = in.pointer(
        objectTable + 0x30, objectCount * kObjectDescriptorSize, "ObjectTable descriptors");
    // Descriptors whose ObjectInfo names another GUID are skipped; the first match is taken, and
    // if none matches the loop ends in the throw below.
    for (std::uint32_t i = 0; i < objectCount; ++i) {
        const std::uint32_t descriptor = descriptors + i * kObjectDescriptorSize;
        const std::string what = "ObjectDescriptor " + std::to_string(i);
        const std::uint32_t info = in.pointer(descriptor, kObjectInfoSize, what + " ObjectInfo");
        const std::uint32_t guidList = in.pointer(info + 0x34, 4, "ObjectInfo GUID list");
        const std::uint32_t guid = in.pointer(guidList, 16, "ObjectInfo form GUID");
        if (in.guid(guid, "ObjectInfo form GUID") != form.formType) continue;

        form.name = in.text(in.u32(descriptor + 0x18, what + " name"), what + " name");
        form.objectInfo = info;
        // The optional part begins right after the fixed 0x38 bytes, matching the split in
        // kObjectInfoSize.
        const std::uint32_t optional = info + 0x38;
        const std::uint32_t controlCount =
            in.count(in.u32(optional + 0x20, "ObjectInfo control count"), "control count");
        const std::uint32_t table = in.pointer(optional + 0x24, controlCount * kControlRecordSize,
                                               "ObjectInfo control table");
        form.procedureCount = in.u16(optional + 0x28, "ObjectInfo procedure count");
        // Each procedure takes a 4-byte slot, so 5 procedures need 20 bytes at the table's
        // address.
        form.procedureTable =
            in.pointer(optional + 0x30, 4u * form.procedureCount, "ObjectInfo ProcedureTable");
        // The descriptor repeats the procedure count, and the two copies must agree.
        if (in.u32(descriptor + 0x1C, what + " procedure count") != form.procedureCount)
            throw LoadError(what + " and its ObjectInfo count different procedures");
        form.controls = readControlTable(in, table, controlCount, info);
        return form;
    }
    throw LoadError("no object of the ObjectTable is the form of the FormTableEntry at " +
                    hex(entry));
}

} // namespace

StartupRecords readStartupRecords(const Library& library, std::uint32_t projectHeader) {
    const RecordReader in(library);
    StartupRecords records;
    records.projectHeader = projectHeader;
    // The whole header is range-checked once here; every header field read below lies within its
    // 0x78 bytes.
    in.require(projectHeader, kProjectHeaderSize, "ProjectHeader");
    const auto magic = library.cpu.read(projectHeader, 4);
    if (std::memcmp(magic.data(), "VB5!", 4) != 0)
        throw LoadError("ProjectHeader at " + hex(projectHeader) + " does not begin with VB5!");
    if (in.u32(projectHeader + 0x2C, "start-up procedure") != 0)
        throw LoadError("the project starts with a procedure; this run-time starts a form only");
    records.threadCount = in.u32(projectHeader + 0x40, "thread count");
    if (records.threadCount != 1)
        throw LoadError("the project declares " + std::to_string(records.threadCount) +
                        " threads; this run-time runs one");

    const std::uint32_t info = in.pointer(projectHeader + 0x30, kProjectInfoSize, "ProjectInfo");
    const std::uint32_t objectTable = in.pointer(info + 0x04, kObjectTableSize, "ObjectTable");
    if (!isLibraryHandler(library, in.u32(info + 0x1C, "ProjectInfo exception handler")))
        throw LoadError("ProjectInfo does not name the library's exception handler");
    records.dataArea = in.u32(info + 0x20, "ProjectInfo data area");
    const std::uint32_t threadSpace = in.u32(info + 0x18, "ProjectInfo thread space");
    const std::uint32_t dataSize = in.u32(info + 0x14, "ProjectInfo data size");
    const image::PeSection* data = sectionAt(library, records.dataArea);
    // The data area must fall in a writable section, and the thread space must start at or after
    // it and end in that same section. With dataArea 0x403000, threadSpace 0x403010 and dataSize
    // 0x20, the last byte, 0x40302F, must lie in the section holding 0x403000, and dataEnd becomes
    // 0x403030.
    if (data == nullptr || !(data->characteristics & image::pe::kSectionWrite) ||
        threadSpace < records.dataArea || !library.image.contains(threadSpace, dataSize) ||
        sectionAt(library, threadSpace + dataSize - 1) != data)
        throw LoadError("ProgramDataArea at " + hex(records.dataArea) +
                        " does not lie in a writable section");
    records.dataEnd = threadSpace + dataSize;

    // External objects: checked, not filled; the program creates Global itself.
    const std::uint32_t externalCount =
        in.count(in.u32(info + 0x238, "ProjectInfo external count"), "external count");
    const std::uint32_t externals =
        in.pointer(info + 0x234, externalCount * kExternalEntrySize, "ExternalTable");
    // The header's copy of the table address is compared only when there are externals, so an
    // empty table may be named differently by the two records.
    if (externalCount != 0 &&
        in.u32(projectHeader + 0x50, "ProjectHeader ExternalTable") != externals)
        throw LoadError("ProjectHeader and ProjectInfo name different ExternalTables");
    for (std::uint32_t i = 0; i < externalCount; ++i)
        if (in.u32(externals + i * kExternalEntrySize, "ExternalTable entry type") == 6) {
            const std::uint32_t record =
                in.pointer(externals + i * kExternalEntrySize + 4, 8, "ExternalObjectRecord");
            in.pointer(record, 16, "ExternalObjectRecord class");
            const std::uint32_t slot = in.u32(record + 4, "ExternalObjectRecord reference");
            // The slot must lie in [dataArea, dataEnd): with dataEnd 0x403030, a slot at 0x403030
            // is rejected.
            if (slot < records.dataArea || slot >= records.dataEnd)
                throw LoadError("ExternalObjectRecord's reference lies outside ProgramDataArea");
        }

    const std::uint32_t formCount =
        in.count(in.u16(projectHeader + 0x44, "form count"), "form count");
    // Rejecting a zero count here is what lets callers take forms.front() without a check.
    if (formCount == 0) throw LoadError("the project has no form to start with");
    const std::uint32_t formTable =
        in.pointer(projectHeader + 0x4C, formCount * kFormTableEntrySize, "form table");
    // Every form is read and checked, not only the first, so a bad record in any form stops the
    // load; the table's order is kept, and its first entry is the one the start routine starts.
    for (std::uint32_t i = 0; i < formCount; ++i)
        records.forms.push_back(
            readForm(library, in, formTable + i * kFormTableEntrySize, objectTable));
    return records;
}

} // namespace runtime
