#pragma once
// OnLoad, the handler of the form's Load event: it has the platform's global object unload the
// very form it was given, creating that object first when the program-wide reference is empty.
#include "image/chunk.h"

namespace employee {

// The procedure itself. Places: "OnLoad", "OnLoad.exit" (the exit sequence), "OnLoad.cleanup"
// (the clean-up block that the exception handler runs when an error leaves the procedure).
image::Chunk onLoadProcedure();

// The record the exception handler reads to find the exit sequence and the clean-up block.
image::Chunk unwindRecord();

// The record that __vbaNew2 receives to create Global; "Global.clsid" and "Global.iid" name
// the two identifiers, each stored once.
image::Chunk globalClassCreationRecord();
image::Chunk globalIdentifiers();

} // namespace employee
