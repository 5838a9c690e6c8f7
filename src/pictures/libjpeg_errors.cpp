/*
 * Routes libjpeg's errors and warnings (negative message levels) into LibjpegErrors, formatting
 * the message and longjmp-ing to the caller's setjmp point; messages of level 0 and above are
 * dropped.
 */
#include "pictures/libjpeg_errors.h"

namespace pictures {

namespace {

void keepMessageAndJump(j_common_ptr cinfo) {
    // This cast is valid only because manager is the first member, so cinfo->err also points at
    // the whole LibjpegErrors.
    auto* errors = reinterpret_cast<LibjpegErrors*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0) keepMessageAndJump(cinfo); // a warning: the data is corrupt
}

} // namespace

jpeg_error_mgr* jumpingErrorManager(LibjpegErrors& errors) {
    // This must run before the overrides: it fills in the defaults, including the format_message
    // that keepMessageAndJump calls.
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = keepMessageAndJump;
    errors.manager.emit_message = onMessage;
    return &errors.manager;
}

} // namespace pictures
