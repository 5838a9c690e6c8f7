#pragma once
// Reads the start-up records that a program hands to the start routine, from ProjectHeader
// down, checking as it goes: magic, counts against their tables, every pointer inside the image,
// the design's place and size inside the code section.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/library.h"

namespace runtime {

using GuidBytes = std::array<std::uint8_t, 16>;

// A form's control table entry (the form's own record first).
struct ControlRecordInfo {
    std::uint32_t address = 0;
    std::uint16_t eventCount = 0;
    std::uint32_t sinkOffset = 0;
    std::uint32_t eventInterface = 0; // address of its GUID
    std::uint32_t id = 0;             // 0xFFFFFFFF for the form's own record, else 0x0003nnnn
    std::uint32_t eventTable = 0;
    std::string name;

    bool isForm() const { return id == 0xFFFFFFFF; }
    std::uint16_t controlId() const { return static_cast<std::uint16_t>(id & 0xFFFF); }
};

struct FormRecords {
    std::string name; // the ObjectDescriptor's name
    GuidBytes formType{};
    std::uint32_t designAddress = 0;
    std::uint32_t designLength = 0;
    std::uint32_t objectInfo = 0;
    std::vector<ControlRecordInfo> controls;
    std::uint32_t procedureTable = 0;
    std::uint16_t procedureCount = 0;
};

struct StartupRecords {
    std::uint32_t projectHeader = 0;
    std::uint32_t threadCount = 0;
    std::uint32_t dataArea = 0; // ProgramDataArea
    std::uint32_t dataEnd = 0;
    std::vector<FormRecords> forms; // form table order; the first is the start-up object
};

// Throws LoadError naming the record and the field that does not hold together.
StartupRecords readStartupRecords(const Library& library, std::uint32_t projectHeader);

} // namespace runtime
