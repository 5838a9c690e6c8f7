/*
 * Turns an HRESULT into the error number and text shown by the default handling. For the
 * run-time's own facility it takes the number from the HRESULT's low word and its text from a
 * small fixed table, with a generic text for numbers not in it. Any other HRESULT becomes a signed
 * number labelled as an Automation error.
 */
#include "runtime/failures.h"

#include <map>

namespace runtime {

namespace {

// Texts of the run-time's own errors that this library raises or is likely to meet.
const std::map<std::uint16_t, const char*>& errorTexts() {
    static const std::map<std::uint16_t, const char*> texts = {
        {5, "Invalid procedure call or argument"},
        {7, "Out of memory"},
        {91, "Object variable or With block variable not set"},
        {361, "Can't load or unload this object"},
        {429, "ActiveX component can't create object"},
        {430, "Class does not support Automation or does not support expected interface"},
    };
    return texts;
}

} // namespace

ErrorReport reportFor(std::uint32_t hresult) {
    // For example, 0x800A01AD has the facility prefix and gives error 429, "ActiveX component
    // can't create object".
    if ((hresult & 0xFFFF0000u) == 0x800A0000u) {
        const auto number = static_cast<std::uint16_t>(hresult & 0xFFFF);
        const auto found = errorTexts().find(number);
        return {number, found != errorTexts().end()
                            ? found->second
                            : "Application-defined or object-defined error"};
    }
    // The cast to signed makes 0x80004001 show as -2147467263.
    return {static_cast<std::int32_t>(hresult), "Automation error"};
}

std::string defaultHandlingMessage(std::uint32_t hresult) {
    const ErrorReport report = reportFor(hresult);
    // For example, 0x800A0005 gives "Run-time error '5':" followed by a newline and "Invalid
    // procedure call or argument".
    return "Run-time error '" + std::to_string(report.number) + "':\n" + report.description;
}

} // namespace runtime
