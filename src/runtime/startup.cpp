/*
 * Carries out the start routine: it reads the start-up records, creates the start-up form from its
 * design, raises Load on the form's own control record, and then ends the process through
 * endProcess with one of four statuses.
 */
#include "runtime/startup.h"

#include <algorithm>

#include "runtime/events.h"
#include "runtime/form_creation.h"
#include "runtime/startup_records.h"
#include "runtime/text.h"
#include "text/quoted.h"

namespace runtime {

void runStartRoutine(Library& library, std::uint32_t projectHeader) {
    const StartupRecords records = readStartupRecords(library, projectHeader);
    const FormRecords& startForm = records.forms.front();
    library.trace.note("records", "ProjectHeader at " + hex(projectHeader) + ": " +
                                      std::to_string(records.forms.size()) +
                                      " form(s), start-up object " + text::quoted(startForm.name) +
                                      ", " + std::to_string(startForm.controls.size()) +
                                      " control records, design at " +
                                      hex(startForm.designAddress));

    const std::uint32_t form = createFormFromDesign(library, startForm);
    // readControlTable accepts only tables with exactly one form record, so own is never end()
    // here.
    const auto own = std::find_if(startForm.controls.begin(), startForm.controls.end(),
                                  [](const ControlRecordInfo& r) { return r.isForm(); });
    const auto load = raiseEvent(library, form, *own, kLoadEvent, "Load");

    // A pending error is checked before whether Load returned, so an error that left the procedure
    // counts as a run-time error rather than a fault; an empty load means no code ran and falls
    // through to the loaded-form check.
    if (library.pendingError) {
        library.endProcess(exit_status::kRuntimeError,
                           defaultHandlingMessage(library.pendingError->hresult));
        return;
    }
    if (load && !load->returned) {
        library.endProcess(exit_status::kGuestFault, "the Load event did not return");
        return;
    }
    const auto loaded = library.objects.loadedForms();
    if (!loaded.empty()) {
        library.endProcess(exit_status::kFormDisplayed,
                           "form " + text::quoted(loaded.front()->name) +
                               " is still loaded after its Load event and would now be "
                               "displayed; this run-time has no window system");
        return;
    }
    // No form loaded and none of the program's code running: the process ends.
    library.endProcess(exit_status::kSuccess);
}

} // namespace runtime
