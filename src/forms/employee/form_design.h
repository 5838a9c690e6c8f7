#pragma once
// The stored design of the form FrmEmployee: the form and its eight controls with every
// property they store, and the icon and pictures they carry.
#include "design/form_design.h"

#include <cstdint>
#include <span>
#include <vector>

namespace employee {

// GUIDs of the design's header, in brace form.
inline constexpr const char* kFormTypeGuid = "{9F4FBDD7-94B1-491F-82FF-7DDE44A7D891}";
inline constexpr const char* kSecondFormGuid = "{3D3B2725-3CDB-4D9B-840E-877F41C67027}";
inline constexpr const char* kFormEventInterfaceGuid = "{33AD4F3A-6699-11CF-B70C-00AA0060D393}";

// The picture files that the design carries. The design views them: they must outlive it.
struct FormPictures {
    std::span<const std::uint8_t> iconFile;      // the form's Icon
    std::span<const std::uint8_t> shopJpeg;      // Image3's and Image2's Picture
    std::span<const std::uint8_t> desktopBitmap; // Image1's Picture
};

// The form's design with the given pictures.
design::FormDesign formDesign(const FormPictures& pictures);

// The stored design with the form's own pictures, as the executable holds it.
std::vector<std::uint8_t> designStream();

} // namespace employee
