/*
 * Registers with the builder the routines imported from the form run-time library. The start
 * routine passes its place key, ordinal 100 and an empty name; byName passes a routine's name in
 * both first and last place, with no ordinal.
 */
#include "app/runtime_imports.h"

#include "forms/employee/places.h"
#include "image/imports.h"

namespace app {

void addRuntimeImports(image::ImageBuilder& builder) {
    auto byName = [](const char* name) { return image::ImportedRoutine{name, std::nullopt, name}; };
    image::addImports(builder, "MSVBVM60.DLL",
                      {
                          {place::kStartRoutineKey, 100, ""},
                          byName("__vbaExceptHandler"),
                          byName("__vbaNew2"),
                          byName("__vbaObjSetAddref"),
                          byName("__vbaFreeObj"),
                          byName("__vbaHresultCheckObj"),
                          byName("EVENT_SINK_QueryInterface"),
                          byName("EVENT_SINK_AddRef"),
                          byName("EVENT_SINK_Release"),
                      });
}

} // namespace app
