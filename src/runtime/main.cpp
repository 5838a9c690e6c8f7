// formrt: runs a program built for the form run-time library on the stand-in.
//   formrt [--trace] FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <sys/prctl.h>

#include "runtime/library.h"
#include "runtime/stand_in.h"

int main(int argc, char** argv) {
    bool trace = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0 && !trace) {
            trace = true;
        } else if (file == nullptr && argv[i][0] != '-') {
            file = argv[i];
        } else {
            file = nullptr;
            break;
        }
    }
    if (file == nullptr) {
        std::cerr << "usage: formrt [--trace] FILE\n";
        return runtime::exit_status::kUsage;
    }

    // The emulator asks for huge pages for its code buffer; a run translates a few kilobytes of
    // code, and clearing a 2 MB page for them costs more than the rest of its start.
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);

    runtime::RunResult result;
    std::unique_ptr<runtime::StandIn> standIn;
    try {
        standIn = runtime::StandIn::fromFile(file);
        result = standIn->run();
    } catch (const std::exception& error) {
        result = {runtime::exit_status::kLoadError, error.what()};
    }
    if (trace && standIn)
        for (const auto& entry : standIn->trace())
            std::cerr << "trace: " << runtime::Trace::format(entry) << '\n';
    if (!result.message.empty()) std::cerr << "formrt: " << file << ": " << result.message << '\n';

    // The process ends here: the machine, the image and the pictures go with it, so taking them
    // apart one by one first would only cost time.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(result.status);
}
