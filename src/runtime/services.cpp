/*
 * Provides the guest-callable services. Each ServiceDefinition gives a name, an optional ordinal,
 * the number of stack argument bytes, whether ECX carries the first argument, and a host function.
 * addServiceStub turns a definition into a CPU stub that gathers the arguments, adds a trace
 * entry, and puts the result in EAX. If the function throws a RaisedError, the stub passes the
 * error to raiseInGuest instead. libraryRoutines lists the services that imports bind to.
 * createMethodTables builds the Global and Form method tables in guest memory, placing the entries
 * in the order their definitions are listed.
 */
#include "runtime/services.h"

#include <algorithm>
#include <array>

#include "image/guid.h"
#include "runtime/startup.h"
#include "runtime/text.h"
#include "runtime/unwind.h"

namespace runtime {

namespace {

using Arguments = std::span<const std::uint32_t>;

bool guidAt(const Library& library, std::uint32_t address, const char* braced) {
    // A null GUID pointer matches nothing; otherwise the 16 bytes at the address are compared with
    // the parsed GUID.
    if (address == 0) return false;
    const auto bytes = library.cpu.read(address, 16);
    const auto expected = image::parseGuid(braced);
    return std::equal(bytes.begin(), bytes.end(), expected.begin());
}

// Thrown through the host function; addServiceStub catches it and turns it into a guest error.
[[noreturn]] void raise(std::uint32_t hresult, std::string source) {
    throw RaisedError{{hresult, std::move(source)}};
}

// Routines -----------------------------------------------------------------------------------

std::uint32_t startRoutineService(Library& library, Arguments args) {
    runStartRoutine(library, args[0]);
    return 0;
}

// Frames register the handler; the library runs it itself when it unwinds. Called directly, it
// leaves the exception to the next handler.
std::uint32_t exceptHandler(Library&, Arguments) {
    return 1; /* continue search */
}

// __vbaNew2(record, slot): creates the record's class into the slot.
std::uint32_t newObject(Library& library, Arguments args) {
    const std::uint32_t record = args[0], slot = args[1];
    if (library.settings.creationFails) raise(hresult::kCannotCreateObject, "__vbaNew2");
    // The record's first word must be 2; anything else is an invalid argument.
    if (library.cpu.read32(record) != 2) raise(hresult::kInvalidArgument, "__vbaNew2");
    if (!guidAt(library, library.cpu.read32(record + 4), kGlobalClassId))
        raise(hresult::kCannotCreateObject, "__vbaNew2");
    // An interface id pointer of 0 is accepted without any check.
    const std::uint32_t interfaceId = library.cpu.read32(record + 8);
    if (interfaceId != 0 && !guidAt(library, interfaceId, kGlobalInterfaceId) &&
        !guidAt(library, interfaceId, kUnknownInterfaceId))
        raise(hresult::kNoSuchInterface, "__vbaNew2");
    const std::uint32_t object = library.globalObject();
    // Every successful call adds a reference to the one shared Global object: the first call
    // raises its count from 0 to 1.
    library.addRef(object);
    // The new reference is added before the old one is released, so when the slot already holds
    // Global, its count goes 1, 2, 1 and never reaches zero.
    const std::uint32_t previous = library.cpu.read32(slot);
    library.cpu.write32(slot, object);
    if (previous != 0) library.release(previous);
    return object;
}

// __vbaObjSetAddref(slot, object): the slot takes a counted reference to the object.
std::uint32_t setObjectReference(Library& library, Arguments args) {
    const std::uint32_t slot = args[0], object = args[1];
    const std::uint32_t previous = library.cpu.read32(slot);
    // The same order as in __vbaNew2: storing an object into a slot that already holds it never
    // lets its count reach zero in between.
    if (object != 0) library.addRef(object);
    library.cpu.write32(slot, object);
    if (previous != 0) library.release(previous);
    return object;
}

// __vbaFreeObj, slot in ECX: releases the slot's reference; an empty slot is fine.
std::uint32_t freeObject(Library& library, Arguments args) {
    const std::uint32_t slot = args[0];
    const std::uint32_t object = library.cpu.read32(slot);
    // The slot is emptied before the release.
    library.cpu.write32(slot, 0);
    if (object != 0) library.release(object);
    return 0;
}

// __vbaHresultCheckObj(result, object, iid, offset): a failed result becomes a run-time error.
std::uint32_t checkResult(Library& library, Arguments args) {
    const std::uint32_t result = args[0];
    // A result is a failure when its top bit is set: 0x80004005 raises an error, while 1 is
    // returned unchanged.
    if (static_cast<std::int32_t>(result) >= 0) return result;
    library.trace.note("check", "failed result " + hex(result) + " of the method at offset " +
                                    hex(args[3]) + " of object " + hex(args[1]));
    raise(result, "__vbaHresultCheckObj");
}

// Event sinks: `this` is the sink's address inside a form object.
std::uint32_t sinkQueryInterface(Library& library, Arguments args) {
    const std::uint32_t sink = args[0], interfaceId = args[1], out = args[2];
    GuestObject* form = library.objects.formOfSink(sink, nullptr);
    // The sink's word points 0x0C bytes into an event table; the table's word at offset 4 gives a
    // record, and the record's word at offset 8 points to the interface id that is accepted.
    const std::uint32_t table = library.cpu.read32(sink) - 0x0C; // the sink's EventTable
    const std::uint32_t record = library.cpu.read32(table + 4);
    const bool known = guidAt(library, interfaceId, kUnknownInterfaceId) ||
                       std::ranges::equal(library.cpu.read(interfaceId, 16),
                                          library.cpu.read(library.cpu.read32(record + 8), 16));
    if (form == nullptr || !known) {
        if (out != 0) library.cpu.write32(out, 0);
        return hresult::kNoInterface;
    }
    // Sinks have no counts of their own: the reference is counted on the owning form, and the sink
    // address itself is handed out.
    library.addRef(form->address);
    library.cpu.write32(out, sink);
    return hresult::kOk;
}

std::uint32_t sinkAddRef(Library& library, Arguments args) {
    GuestObject* form = library.objects.formOfSink(args[0], nullptr);
    if (form == nullptr) throw GuestFault("EVENT_SINK_AddRef on " + hex(args[0]) + ", no sink");
    // Each AddRef and Release on a sink is forwarded to the form that owns it.
    return library.addRef(form->address);
}

std::uint32_t sinkRelease(Library& library, Arguments args) {
    GuestObject* form = library.objects.formOfSink(args[0], nullptr);
    if (form == nullptr) throw GuestFault("EVENT_SINK_Release on " + hex(args[0]) + ", no sink");
    return library.release(form->address);
}

// Object methods -----------------------------------------------------------------------------

GuestObject& objectOf(Library& library, std::uint32_t self, ObjectKind kind) {
    GuestObject* object = library.objects.find(self);
    // The kind is checked too, so a Form method called with the Global object's address is a
    // fault.
    if (object == nullptr || object->kind != kind)
        throw GuestFault("method called on " + hex(self) + ", which is no such object");
    if (!object->alive) throw GuestFault("object " + hex(self) + " used after its last release");
    return *object;
}

std::uint32_t queryInterface(Library& library, Arguments args, ObjectKind kind,
                             const char* ownInterface) {
    GuestObject& object = objectOf(library, args[0], kind);
    const std::uint32_t out = args[2];
    if (guidAt(library, args[1], kUnknownInterfaceId) ||
        (ownInterface && guidAt(library, args[1], ownInterface))) {
        library.addRef(object.address);
        library.cpu.write32(out, object.address);
        return hresult::kOk;
    }
    // A null out pointer is tolerated only when the request fails; on success it is always
    // written.
    if (out != 0) library.cpu.write32(out, 0);
    return hresult::kNoInterface;
}

// Global.Unload(this, form): removes a loaded form and its controls.
std::uint32_t unloadForm(Library& library, Arguments args) {
    objectOf(library, args[0], ObjectKind::Global);
    const auto forced = library.settings.unloadResult;
    // A negative forced result is returned before any lookup, so the form stays loaded; a forced
    // result of 0 or more is returned after the unload.
    if (forced && *forced < 0) return static_cast<std::uint32_t>(*forced);
    GuestObject* form = library.objects.find(args[1]);
    // An unknown address, a non-form object, or a released form all give kCannotUnload and change
    // nothing.
    if (form == nullptr || form->kind != ObjectKind::Form || !form->alive)
        return hresult::kCannotUnload;
    library.unloadForm(*form);
    return forced ? static_cast<std::uint32_t>(*forced) : hresult::kOk;
}

std::vector<ServiceDefinition> globalMethods() {
    // The list order gives the table offsets: QueryInterface at 0, AddRef at 4, Release at 8,
    // Reserved at 12 and Unload at 16. Stack bytes include `this`, so 12 means `this` plus two
    // arguments.
    return {
        {"Global.QueryInterface",
         {},
         12,
         false,
         [](Library& l, Arguments a) {
             return queryInterface(l, a, ObjectKind::Global, kGlobalInterfaceId);
         }},
        {"Global.AddRef",
         {},
         4,
         false,
         [](Library& l, Arguments a) {
             objectOf(l, a[0], ObjectKind::Global);
             return l.addRef(a[0]);
         }},
        {"Global.Release",
         {},
         4,
         false,
         [](Library& l, Arguments a) {
             objectOf(l, a[0], ObjectKind::Global);
             return l.release(a[0]);
         }},
        // A method this stand-in does not serve.
        {"Global.Reserved",
         {},
         4,
         false,
         [](Library&, Arguments) { return hresult::kNotImplemented; }},
        {"Global.Unload", {}, 8, false, unloadForm},
    };
}

std::vector<ServiceDefinition> formMethods() {
    return {
        {"Form.QueryInterface",
         {},
         12,
         false,
         [](Library& l, Arguments a) { return queryInterface(l, a, ObjectKind::Form, nullptr); }},
        {"Form.AddRef",
         {},
         4,
         false,
         [](Library& l, Arguments a) {
             objectOf(l, a[0], ObjectKind::Form);
             return l.addRef(a[0]);
         }},
        {"Form.Release",
         {},
         4,
         false,
         [](Library& l, Arguments a) {
             objectOf(l, a[0], ObjectKind::Form);
             return l.release(a[0]);
         }},
    };
}

std::uint32_t methodTable(Library& library, const std::vector<ServiceDefinition>& methods) {
    // One word is allocated per method, and each entry gets a stub of its own.
    const std::uint32_t table = library.cpu.allocate(4 * methods.size());
    for (std::size_t i = 0; i < methods.size(); ++i)
        library.cpu.write32(table + 4 * i, addServiceStub(library, methods[i]));
    return table;
}

} // namespace

const std::vector<ServiceDefinition>& libraryRoutines() {
    // Built once as a static, so the pointers kept in BoundImport stay valid.
    static const std::vector<ServiceDefinition> routines = {
        {"StartRoutine", 100, 4, false, startRoutineService},
        {"__vbaExceptHandler", {}, 0, false, exceptHandler},
        {"__vbaNew2", {}, 8, false, newObject},
        {"__vbaObjSetAddref", {}, 8, false, setObjectReference},
        {"__vbaFreeObj", {}, 0, true, freeObject},
        {"__vbaHresultCheckObj", {}, 16, false, checkResult},
        {"EVENT_SINK_QueryInterface", {}, 12, false, sinkQueryInterface},
        {"EVENT_SINK_AddRef", {}, 4, false, sinkAddRef},
        {"EVENT_SINK_Release", {}, 4, false, sinkRelease},
    };
    return routines;
}

std::uint32_t addServiceStub(Library& library, const ServiceDefinition& service) {
    // The definition is copied into the stub, but the library is captured by reference and must
    // outlive every stub.
    return library.cpu.addStub(service.stackBytes, [&library, service] {
        Cpu& cpu = library.cpu;
        std::vector<std::uint32_t> args;
        // ECX comes first and the stack arguments follow it; __vbaFreeObj has 0 stack bytes, so it
        // receives only ECX.
        if (service.takesEcx) args.push_back(cpu.reg(Register::Ecx));
        for (int i = 0; i < service.stackBytes / 4; ++i)
            args.push_back(cpu.argument(i));
        // The trace entry is added before the service runs, so a service that raises still appears
        // in the trace, with a note in place of a result.
        const std::size_t entry = library.trace.add({service.name, args, {}, {}});
        try {
            const std::uint32_t result = service.run(library, args);
            cpu.setReg(Register::Eax, result);
            library.trace.at(entry).result = result;
        } catch (const RaisedError& raised) {
            library.trace.at(entry).note = "raised " + hex(raised.error.hresult);
            // On a raise, EAX is left unset and the trace entry gets no result.
            raiseInGuest(library, raised.error);
        }
    });
}

// Must run before createForm or globalObject, which write these table addresses into each new
// object.
void createMethodTables(Library& library) {
    library.globalMethods = methodTable(library, globalMethods());
    library.formMethods = methodTable(library, formMethods());
}

} // namespace runtime
