#pragma once
// libjpeg reports errors by calling a function that must not return. These handlers jump
// back to the caller's setjmp point instead, keeping the message, so that the caller can
// release libjpeg's state and raise PictureError. Warnings (corrupt data that libjpeg
// would otherwise pass over) jump back the same way: they count as failure.
//
// A function that calls setjmp on LibjpegErrors::jump must hold no object with a
// destructor in its own frame, and must reach its data only through references or
// pointers, so that a jump back leaves nothing half-done.
#include <csetjmp>
#include <cstddef>
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <string>

namespace pictures {

struct LibjpegErrors {
    jpeg_error_mgr manager; // first, so that a pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    std::string problem; // a check of ours that failed, when it was not libjpeg that stopped

    // What went wrong: our own check's finding, or else libjpeg's message.
    std::string failure() const { return problem.empty() ? std::string(message) : problem; }
};

// Sets up errors' manager with the jumping handlers and returns it for cinfo->err.
jpeg_error_mgr* jumpingErrorManager(LibjpegErrors& errors);

} // namespace pictures
