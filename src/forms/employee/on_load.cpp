#include "forms/employee/on_load.h"

#include <asmjit/x86.h>

#include "forms/employee/places.h"

namespace employee {

using namespace asmjit::x86;

// Frame, from EBP: [ebp+8] the argument, then the form; [ebp-4] the result word; [ebp-8] the
// UnwindRecord; [ebp-0x0C] the stack position at which the exit sequence runs; [ebp-0x10] the
// handler and [ebp-0x14] the link of the exception registration; [ebp-0x18] the temporary.
namespace frame {
constexpr int kArgument = 8;
constexpr int kResult = -4;
constexpr int kUnwindRecord = -8;
constexpr int kExitStack = -0x0C;
constexpr int kRegistration = -0x14;
constexpr int kTemporary = -0x18;
} // namespace frame

// Method offsets in the tables of the objects OnLoad calls.
constexpr int kAddRef = 0x04;
constexpr int kRelease = 0x08;
constexpr int kUnload = 0x10;

image::Chunk onLoadProcedure() {
    return image::Chunk::code(place::kOnLoad, [](image::CodeWriter& w) {
        Assembler& a = w.a;
        auto slot = [&](const char* import) {
            return dword_ptr(w.address(place::importSlot(import)));
        };
        const std::uint32_t globalReference = w.address(place::kGlobalReference);
        // fs:[0], the head of the thread's chain of exception registrations.
        Mem chainHead = dword_ptr(0);
        chainHead.setSegment(fs);
        asmjit::Label haveGlobal = a.newLabel();
        asmjit::Label unloaded = a.newLabel();

        // Link the exception registration and fill the three words after it.
        a.push(ebp);
        a.mov(ebp, esp);
        a.sub(esp, 0x0C);
        a.push(asmjit::imm(w.address(place::importStub("__vbaExceptHandler"))));
        a.push(chainHead);
        a.mov(chainHead, esp);
        a.sub(esp, 8);
        a.push(ebx);
        a.push(esi);
        a.push(edi);
        a.mov(dword_ptr(ebp, frame::kExitStack), esp);
        a.mov(dword_ptr(ebp, frame::kUnwindRecord), asmjit::imm(w.address(place::kUnwindRecord)));

        // Split the argument: the event flag into the result word, the form back in its place.
        a.mov(eax, dword_ptr(ebp, frame::kArgument));
        a.mov(ecx, eax);
        a.and_(ecx, 1);
        a.mov(dword_ptr(ebp, frame::kResult), ecx);
        a.and_(eax, ~1);
        a.mov(dword_ptr(ebp, frame::kArgument), eax);

        // Our own reference to the form for the length of the call.
        a.mov(edx, dword_ptr(eax));
        a.push(eax);
        a.call(dword_ptr(edx, kAddRef));

        a.mov(dword_ptr(ebp, frame::kTemporary), 0);

        // Create Global while the program-wide reference is empty.
        a.cmp(dword_ptr(globalReference), 0);
        a.jnz(haveGlobal);
        a.push(asmjit::imm(globalReference));
        a.push(asmjit::imm(w.address(place::kGlobalClassCreationRecord)));
        a.call(slot("__vbaNew2"));
        a.bind(haveGlobal);
        a.mov(esi, dword_ptr(globalReference));

        // A second reference to the form, held by the temporary, goes to Unload.
        a.mov(eax, dword_ptr(ebp, frame::kArgument));
        a.lea(ecx, dword_ptr(ebp, frame::kTemporary));
        a.push(eax);
        a.push(ecx);
        a.call(slot("__vbaObjSetAddref"));
        a.mov(edx, dword_ptr(esi));
        a.push(eax);
        a.push(esi);
        a.call(dword_ptr(edx, kUnload));

        // A negative result becomes a run-time error; the check does not come back then.
        a.test(eax, eax);
        a.jge(unloaded);
        a.push(kUnload);
        a.push(asmjit::imm(w.address(place::kGlobalInterfaceId)));
        a.push(esi);
        a.push(eax);
        a.call(slot("__vbaHresultCheckObj"));
        a.bind(unloaded);

        a.lea(ecx, dword_ptr(ebp, frame::kTemporary));
        a.call(slot("__vbaFreeObj"));
        a.mov(dword_ptr(ebp, frame::kResult), 0);

        // Exit sequence: release the form, unlink the registration, return the result word.
        w.place(place::kOnLoadExit);
        a.mov(eax, dword_ptr(ebp, frame::kArgument));
        a.mov(ecx, dword_ptr(eax));
        a.push(eax);
        a.call(dword_ptr(ecx, kRelease));
        a.mov(ecx, dword_ptr(ebp, frame::kRegistration));
        a.mov(eax, dword_ptr(ebp, frame::kResult));
        a.pop(edi);
        a.pop(esi);
        a.pop(ebx);
        a.mov(chainHead, ecx);
        a.mov(esp, ebp);
        a.pop(ebp);
        a.ret(4);

        // Clean-up block, reached only through the UnwindRecord: frees the temporary.
        w.place(place::kOnLoadCleanup);
        a.lea(ecx, dword_ptr(ebp, frame::kTemporary));
        a.call(slot("__vbaFreeObj"));
        a.ret();
    });
}

image::Chunk unwindRecord() {
    image::Chunk r(place::kUnwindRecord);
    r.at(0).u16(5); // the number of 32-bit words that follow
    r.at(2).u16(8);
    r.at(4).address(place::kOnLoadExit);
    r.at(8).u32(0);
    r.at(12).address(place::kOnLoadCleanup);
    r.at(16).u32(0);
    r.at(20).u32(0);
    r.at(24);
    return r;
}

image::Chunk globalClassCreationRecord() {
    image::Chunk r(place::kGlobalClassCreationRecord);
    r.at(0).u32(2);
    r.at(4).address(place::kGlobalClassId);
    r.at(8).address(place::kGlobalInterfaceId);
    r.at(12).u32(0);
    r.at(16);
    return r;
}

image::Chunk globalIdentifiers() {
    image::Chunk ids("");
    ids.label(place::kGlobalClassId)
        .guid("{FCFB3D23-A0FA-1068-A738-08002B3371B5}")
        .label(place::kGlobalInterfaceId)
        .guid("{FCFB3D22-A0FA-1068-A738-08002B3371B5}");
    return ids;
}

} // namespace employee
