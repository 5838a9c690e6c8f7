#pragma once
// The texts of the project records, in one place. The first three are fixed by the product;
// the others record where and with what the project was built.
#include <string_view>

namespace app::texts {

inline constexpr std::string_view kProjectDescription = "Tolvane"; // the InternalName
inline constexpr std::string_view kExecutableName = "Marvolen";    // the ProductName
inline constexpr std::string_view kHelpFileName = "";              // the project has no help file

// The project's name, an identifier.
inline constexpr std::string_view kProjectName = "Staffing";
// "*\A" and the full path of the project file on the build machine.
inline constexpr std::u16string_view kProjectPath =
    u"*\\AC:\\Documents and Settings\\Builder\\My Documents\\Projects\\Marvolen\\Staffing.vbp";
// The object library of the form's control classes: its file and its short name.
inline constexpr std::string_view kLibraryPath =
    "C:\\Program Files\\Form Designer\\Libraries\\FORMCTL6.OLB";
inline constexpr std::string_view kLibraryShortName = "FC";
// The development environment's library that heads the name list.
inline constexpr std::string_view kDevelopmentLibrary = "FDEV.DLL";

static_assert(kProjectName.size() == 8);
static_assert(kProjectPath.size() == 80 && kProjectPath.starts_with(u"*\\A"));
static_assert(kLibraryPath.size() == 53);
static_assert(kLibraryShortName.size() == 2);
static_assert(kDevelopmentLibrary.size() == 8);

} // namespace app::texts
