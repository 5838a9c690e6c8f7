/*
 * Builds a form object from its stored design. It reads the design stream and checks that its
 * first object is the named form. It then builds one Control per design object, holding class
 * defaults overlaid by stored property texts and decoded pictures. Each control record is paired
 * with its design object by control id and name, which sets that control's sink offset and
 * EventTable. Finally it creates the guest form, large enough for every sink word, and writes each
 * sink's EventTable pointer into it.
 */
#include "runtime/form_creation.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "design/design_error.h"
#include "design/reader.h"
#include "runtime/picture_decoding.h"
#include "runtime/text.h"
#include "text/quoted.h"

namespace runtime {

namespace {

using design::ClassCode;

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// Eight upper-case hex digits between &H and &, so 0x8000000F gives "&H8000000F&", the form that
// classDefaults() uses.
std::string colourText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "&H%08X&", value);
    return text;
}

// A stored value as the property window would show it.
std::string propertyText(const design::PropertyValue& value) {
    struct Visitor {
        std::string operator()(const design::Text& v) const { return v.bytes; }
        std::string operator()(const design::Colour& v) const { return colourText(v.value); }
        std::string operator()(const design::Position& v) const {
            return number(v.left) + "," + number(v.top) + "," + number(v.width) + "," +
                   number(v.height);
        }
        std::string operator()(const design::ClientArea& v) const {
            return number(v.left) + "," + number(v.top) + "," + number(v.width) + "," +
                   number(v.height);
        }
        std::string operator()(const design::Number16& v) const { return number(v.value); }
        std::string operator()(const design::OneByte& v) const { return number(v.value); }
        std::string operator()(const design::FontRecord& v) const {
            char size[32];
            // The size is stored in ten-thousandths of a point: 82500 prints as "8.25".
            std::snprintf(size, sizeof size, "%.2f", v.size / 10000.0);
            return v.faceName + " " + size + "pt weight " + number(v.weight);
        }
        std::string operator()(const design::PictureRecord& v) const {
            return number(static_cast<std::int64_t>(v.file.size())) + " bytes";
        }
    };
    return std::visit(Visitor{}, value);
}

// What each class gives a new object for the properties a design does not store.
std::map<std::string, std::string> classDefaults(ClassCode classCode) {
    // Written in the same "face size pt weight n" form that propertyText() produces for a stored
    // font.
    const std::string systemFont = "MS Sans Serif 8.25pt weight 400";
    switch (classCode) {
    case ClassCode::Form:
        return {{"Caption", ""},
                {"BackColor", "&H8000000F&"},
                {"Font", systemFont},
                {"StartUpPosition", "3"}};
    case ClassCode::CommandButton:
        return {
            {"Caption", ""}, {"BackColor", "&H8000000F&"}, {"Font", systemFont}, {"TabIndex", "0"}};
    case ClassCode::TextBox:
        return {{"Text", ""},
                {"BackColor", "&H80000005&"},
                {"ForeColor", "&H80000008&"},
                {"Font", systemFont},
                {"TabIndex", "0"}};
    case ClassCode::Frame:
        return {
            {"Caption", ""}, {"BackColor", "&H8000000F&"}, {"Font", systemFont}, {"TabIndex", "0"}};
    case ClassCode::Image:
        return {{"Stretch", "False"}};
    }
    // Classes not listed get no defaults, only their stored properties.
    return {};
}

std::string propertyName(ClassCode classCode, std::uint8_t code) {
    for (const design::PropertyDefinition& definition : design::propertyTable())
        if (definition.classCode == classCode && definition.code == code)
            return std::string(definition.name);
    // A code that has no entry in the table is named by its hex value.
    return "property " + hex(code);
}

} // namespace

std::uint32_t createFormFromDesign(Library& library, const FormRecords& records) {
    // Read in place where the machine allows it; the design is read-only to the guest.
    std::vector<std::uint8_t> copy;
    // The design is read in place when it lies in host-backed memory. Otherwise the bytes are
    // copied, and copy, declared first, outlives the span that refers to it.
    auto stream = library.cpu.view(records.designAddress, records.designLength);
    if (!stream) {
        copy = library.cpu.read(records.designAddress, records.designLength);
        stream = copy;
    }
    design::FormDesign formDesign;
    try {
        design::Guid formType;
        formType.bytes = records.formType;
        formDesign = design::readFormDesign(*stream, formType);
    } catch (const design::DesignError& error) {
        // Design-reading errors become LoadError with the form's name and address.
        throw LoadError("the form design of " + text::quoted(records.name) + " at " +
                        hex(records.designAddress) + " cannot be read: " + error.what());
    }
    library.trace.note("design", text::quoted(records.name) + ": " +
                                     std::to_string(formDesign.objects.size()) + " objects in " +
                                     std::to_string(records.designLength) + " bytes");
    const design::ObjectRecord& formObject = formDesign.objects.front();
    // The first object must be the form itself, under the same name as the records.
    if (formObject.classCode != ClassCode::Form || formObject.name != records.name)
        throw LoadError("the form design's first object is not the form " +
                        text::quoted(records.name));

    // The pictures' decodes run while the controls are made.
    std::vector<PictureUse> pictureUses;
    // Each picture property is recorded with its object's index and property name, so its result
    // can be matched back to that control.
    for (std::size_t i = 0; i < formDesign.objects.size(); ++i)
        for (const design::Property& property : formDesign.objects[i].properties)
            if (const auto* picture = std::get_if<design::PictureRecord>(&property.value))
                pictureUses.push_back({i,
                                       propertyName(formDesign.objects[i].classCode, property.code),
                                       picture->file});
    PictureDecoding pictureDecoding(std::move(pictureUses));

    // Every control record pairs with the design's object of the same control id and name.
    std::vector<Control> controls;
    // controls follows formDesign.objects index for index. The loops below depend on index i
    // naming the same object in both.
    for (const design::ObjectRecord& object : formDesign.objects) {
        Control control;
        control.name = object.name;
        control.classCode = static_cast<std::uint8_t>(object.classCode);
        control.controlId = object.controlId;
        control.properties = classDefaults(object.classCode);
        controls.push_back(std::move(control));
    }
    std::uint32_t size = 0;
    for (const ControlRecordInfo& record : records.controls) {
        std::size_t index = 0;
        // The form's own record pairs with index 0. Other records are searched from index 1 by
        // control id, and the names must then agree.
        if (!record.isForm()) {
            const auto found =
                std::find_if(formDesign.objects.begin() + 1, formDesign.objects.end(),
                             [&](const design::ObjectRecord& object) {
                                 return object.controlId == record.controlId();
                             });
            if (found == formDesign.objects.end())
                throw LoadError("control record " + text::quoted(record.name) +
                                " names control id " + std::to_string(record.controlId()) +
                                ", which the form design does not hold");
            index = found - formDesign.objects.begin();
            if (found->name != record.name)
                throw LoadError("control record " + text::quoted(record.name) +
                                " and the design's control " + text::quoted(found->name) +
                                " share control id " + std::to_string(record.controlId()));
        }
        controls[index].sinkOffset = record.sinkOffset;
        controls[index].eventTable = record.eventTable;
        // The form must hold a word at every sink: sinks at 0x34 and 0x38 give a size of 0x3C.
        size = std::max(size, record.sinkOffset + 4);
    }

    // Stored properties over the class defaults; then the decoded pictures.
    for (std::size_t i = 0; i < formDesign.objects.size(); ++i) {
        const design::ObjectRecord& object = formDesign.objects[i];
        // Stored values replace the class defaults of the same name; a later property of the same
        // name overwrites an earlier one.
        for (const design::Property& property : object.properties)
            controls[i].properties[propertyName(object.classCode, property.code)] =
                propertyText(property.value);
    }
    // The picture decoding gets the controls only once their stored properties are in place.
    pictureDecoding.finish(library, controls);

    const std::uint32_t form = library.createForm(records.name, size);
    GuestObject& object = *library.objects.find(form);
    for (const ControlRecordInfo& record : records.controls) {
        // The sink's word is its EventTable from the QueryInterface entry on.
        library.cpu.write32(form + record.sinkOffset, record.eventTable + 0x0C);
        // Maps each sink offset in the form to its control record's address.
        object.sinks[record.sinkOffset] = record.address;
    }
    // Starts at 1 so the form itself is not traced as a control.
    for (std::size_t i = 1; i < controls.size(); ++i)
        library.trace.note("control", text::quoted(controls[i].name) + " (" +
                                          std::string(design::className(
                                              static_cast<ClassCode>(controls[i].classCode))) +
                                          ", id " + std::to_string(controls[i].controlId) +
                                          ", sink " + hex(controls[i].sinkOffset) + ")");
    object.controls = std::move(controls);
    return form;
}

} // namespace runtime
